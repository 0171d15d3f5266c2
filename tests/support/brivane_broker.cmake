# A loopback Zandrel Brivane Connection Server that plays one scripted login.
desk_library(test_support_brivane_broker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/brivane_broker.cpp
  PUBLIC_LIBS test_support_https_broker rapidxml)
