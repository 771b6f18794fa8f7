# The X client that drives the programs' windows in the window tests (and by hand): built when the
# xcb and XTEST client libraries are there.
pkg_check_modules(RALVO_XCB QUIET IMPORTED_TARGET xcb xcb-xtest)
if(RALVO_XCB_FOUND)
  add_library(ralvo_xclient STATIC ${CMAKE_CURRENT_LIST_DIR}/XClient.cpp ${CMAKE_CURRENT_LIST_DIR}/XClient.h)
  target_include_directories(ralvo_xclient PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(ralvo_xclient PUBLIC PkgConfig::RALVO_XCB)
  set_target_properties(ralvo_xclient PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  add_executable(ralvo-xwin ${CMAKE_CURRENT_LIST_DIR}/xwin_main.cpp)
  target_link_libraries(ralvo-xwin PRIVATE ralvo_xclient)
  set_target_properties(ralvo-xwin PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
else()
  message(STATUS "xcb or xcb-xtest not found: the window tests are skipped")
endif()
