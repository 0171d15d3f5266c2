# Certificates made in the test run and a loopback TLS server.
desk_library(test_support_tls
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cert_factory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/loopback_tls_server.cpp
  PUBLIC_LIBS OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
target_include_directories(test_support_tls PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# A loopback HTTPS broker double over that server: records raw requests and
# plays scripted replies.
desk_library(test_support_https_broker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/https_broker_double.cpp
  PUBLIC_LIBS test_support_tls)
