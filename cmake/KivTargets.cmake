# The two functions every folder of the project is built with.
#
# A library is static unless SHARED: the platform layers are shared, so that
# the program and the shared component library PvP50 use one copy of them
# (one table engine per process, whose file locks are per process).
#
# A library is the files of its folder: every *.cpp and *.h there and in its
# internal/ folder (private headers, included only by the library and its
# tests). Users include its public headers from the include root ROOT:
# src/platform for the platform layers ("xbase/xbase.h"), src for the rest
# ("core/dmDBF.h").

# kiv_add_library(<name> [SHARED] [ROOT <dir>] [DEPENDS <target>...])
function(kiv_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SHARED" "ROOT" "DEPENDS")
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/internal/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/internal/*.h)
  if(arg_SHARED)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  if(NOT arg_ROOT)
    set(arg_ROOT ${PROJECT_SOURCE_DIR}/src)
  endif()
  target_include_directories(${name} PUBLIC ${arg_ROOT}
                             PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/internal)
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS})
endfunction()

# kiv_add_tests(<name> [GUI] [DEPENDS <target>...])
# The test program of the calling folder: its *_test.cpp files with the other
# *.cpp and *.h files there (none: no program). Test folders
# include their own headers and the shared fixtures of tests/ ("core/fixture.h");
# the library's tests also reach its internal/ headers. GUI programs run inside
# an offscreen QApplication.
function(kiv_add_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GUI" "" "DEPENDS")
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()  # a folder whose windows are still to come
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests
                                             ${PROJECT_SOURCE_DIR}/src/${folder}
                                             ${PROJECT_SOURCE_DIR}/src/${folder}/internal)
  target_link_libraries(${name} PRIVATE ${arg_DEPENDS} GTest::gtest)
  if(arg_GUI)
    target_link_libraries(${name} PRIVATE gui_test_main Qt6::Test)
    set(environment "QT_QPA_PLATFORM=offscreen")
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    set(environment "")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ENVIRONMENT "${environment}")
endfunction()
