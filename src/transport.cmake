# The secure XML transport: HttpsXmlClient, its HTTP helpers, the
# certificate store and the certificate details.
desk_library(desk_transport
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/https_xml_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/https_xml_client_http.cpp
    ${CMAKE_CURRENT_LIST_DIR}/certificate_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/kovra_security.cpp
  PUBLIC_LIBS
    desk_src_headers OpenSSL::SSL OpenSSL::Crypto Boost::system Boost::thread
    Boost::serialization Boost::date_time Threads::Threads
  PRIVATE_LIBS
    Boost::regex)
