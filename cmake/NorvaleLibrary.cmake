# norvale_library(<name> DEPENDS <targets...>)
# One static library per source folder: every .cpp in the folder (and below)
# belongs to it, so adding a file needs no edit here.
function(norvale_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  # A folder's main.cpp is the entry point of an executable, not library code.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    # A layer with no code yet still carries its dependencies.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# norvale_test_folder(<prefix> DEPENDS <targets...>)
# The tests of one folder, in up to three binaries by tier:
#   *ViewTest.cpp   -> <prefix>_view_tests   (label "view", needs a display)
#   *EngineTest.cpp -> <prefix>_engine_tests (label "engine", needs a display)
#   other *Test.cpp -> <prefix>_logic_tests  (label "logic")
# Each test case is its own CTest test, so the suite runs in parallel.
function(norvale_test_folder prefix)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
  set(view "")
  set(engine "")
  set(logic "")
  foreach(f ${all})
    if(f MATCHES "ViewTest\\.cpp$")
      list(APPEND view ${f})
    elseif(f MATCHES "EngineTest\\.cpp$")
      list(APPEND engine ${f})
    else()
      list(APPEND logic ${f})
    endif()
  endforeach()
  foreach(tier logic engine view)
    if(${tier})
      set(target ${prefix}_${tier}_tests)
      add_executable(${target} ${${tier}})
      target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} norvale_test_support GTest::gtest GTest::gmock)
      # Pages paint on the CPU under test. With no GPU the engine paints
      # with GL on llvmpipe from several threads, and under load Mesa's LLVM
      # back end now and then crashes the web process there (seen on Skia's
      # GPU painting thread and on the compositor thread, at one address in
      # libLLVM): a page that dies of that tells nothing about the browser.
      gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${tier} TIMEOUT 300 ENVIRONMENT WEBKIT_SKIA_ENABLE_CPU_RENDERING=1)
    endif()
  endforeach()
endfunction()
