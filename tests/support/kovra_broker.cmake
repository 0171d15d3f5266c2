# A loopback Kovra broker over real TLS, on the HTTPS broker double.
desk_library(test_support_kovra_broker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kovra_broker_double.cpp
  PUBLIC_LIBS test_support_https_broker rapidxml)
target_include_directories(test_support_kovra_broker PUBLIC ${CMAKE_CURRENT_LIST_DIR})
