# Shared build settings for our own code: warnings as errors apply to the project's
# sources only, never to third-party headers (those come in as SYSTEM includes).
function(sorvantide_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
endfunction()

# sorvantide_module(NAME sources... [DEPS libs...])
# Declares a static library `sorvantide_<NAME>` whose headers are included as
# "<folder>/<file>.hpp" from src/.
function(sorvantide_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(sorvantide_${name} STATIC ${M_SOURCES})
  target_include_directories(sorvantide_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(sorvantide_${name} PUBLIC ${M_DEPS})
  sorvantide_warnings(sorvantide_${name})
endfunction()

# sorvantide_test(NAME sources... DEPS libs... [RESOURCE_LOCK locks...] [LABELS labels...])
function(sorvantide_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;RESOURCE_LOCK;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  sorvantide_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}" LABELS "${T_LABELS}"
    ENVIRONMENT "SORVANTIDE_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
endfunction()
