# Shared build rules: warnings, sanitizers, and the one-library / one-test-binary shape.

set(TAVRO_WARNINGS -Wall -Wextra)
if(TAVRO_WERROR)
  list(APPEND TAVRO_WARNINGS -Werror)
endif()

# GCC 12 at -O3 reports false overlaps (-Wrestrict) inside std::string's inlined
# copies (GCC bug 105651, fixed in 13) wherever strings are concatenated, and false
# impossible bounds (-Wstringop-overread) inside std::vector's inlined comparisons;
# builds at -O3 silence those two, as the sanitizer builds silence maybe-uninitialized.
string(TOUPPER "${CMAKE_BUILD_TYPE}" tavro_build_type)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
   AND "${CMAKE_CXX_FLAGS_${tavro_build_type}}" MATCHES "-O3")
  list(APPEND TAVRO_WARNINGS -Wno-restrict -Wno-stringop-overread)
endif()

# lld links the forty-odd test and bench executables several times faster than the
# default linker (5 s against 27 for the largest test binary).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld TAVRO_HAS_LLD)
if(TAVRO_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(TAVRO_SANITIZE)
  if(NOT TAVRO_SANITIZE MATCHES "^(address|thread|undefined)$")
    message(FATAL_ERROR "TAVRO_SANITIZE must be address, thread or undefined")
  endif()
  set(sanitize_flags -fsanitize=${TAVRO_SANITIZE} -fno-omit-frame-pointer)
  if(TAVRO_SANITIZE STREQUAL "undefined")
    list(APPEND sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${sanitize_flags})
  # GCC's flow analysis reports false "maybe uninitialized" warnings inside
  # instrumented standard-library code (std::regex, std::function).
  list(APPEND TAVRO_WARNINGS -Wno-maybe-uninitialized)
  add_link_options(${sanitize_flags})
endif()

# tavro_add_library(<target> [EXCLUDE <subfolder>...] [PUBLIC_DEPS <dep>...] [PRIVATE_DEPS <dep>...])
# Builds every .cpp below the calling folder into one static library. Sources are
# globbed so that adding a file needs no CMake edit; subfolders that form libraries
# of their own are excluded.
function(tavro_add_library target)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.hpp")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
  list(FILTER sources INCLUDE REGEX "\\.(cpp|hpp)$")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # Header-only (or not yet written): an interface library keeps dependants linking.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/source")
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_DEPS} ${ARG_PRIVATE_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  set_property(GLOBAL APPEND PROPERTY TAVRO_LIBRARY_TARGETS ${target})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/source")
  target_compile_options(${target} PRIVATE ${TAVRO_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# tavro_add_test(<target> PREFIX <ctest prefix> [LABELS <label>...] [DEPS <dep>...]
#                [EXCLUDE <subfolder>...] [UNSANITIZED <regex>...] [ONLY <regex>...])
# One GoogleTest binary from every .cpp below the calling folder; each suite is
# registered with ctest as "<prefix><Suite>" so that `ctest -R '^Media\.'` runs one
# library.
function(tavro_add_test target)
  cmake_parse_arguments(ARG "" "PREFIX" "LABELS;DEPS;EXCLUDE;UNSANITIZED;ONLY" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
  # ONLY: regular expressions of the files (relative to the folder) a binary holding a
  # few of the folder's suites keeps.
  if(ARG_ONLY)
    set(kept "")
    foreach(pattern IN LISTS ARG_ONLY)
      set(matching ${sources})
      list(FILTER matching INCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${pattern}$")
      list(APPEND kept ${matching})
    endforeach()
    list(REMOVE_DUPLICATES kept)
    set(sources ${kept})
  endif()
  # UNSANITIZED: regular expressions of files (relative to the folder) that a
  # sanitized build leaves out: interface suites, which spend their time in Qt's
  # event loop and the X server, where neither sanitizer sees anything of ours.
  if(TAVRO_SANITIZE)
    foreach(pattern IN LISTS ARG_UNSANITIZED)
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${pattern}$")
    endforeach()
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  # Test files are batched like the libraries. Each keeps its fixtures, helpers and
  # tests in `namespace { namespace TAVRO_TEST_FILE {`: inside a batch CMake defines
  # TAVRO_TEST_FILE to a name unique to the file, so same-named helpers of two files
  # do not clash, and the TEST_F classes stay internal like the fixtures they derive
  # from (else GCC's -Wsubobject-linkage). A file compiled on its own gets it empty.
  set_target_properties(${target} PROPERTIES UNITY_BUILD_UNIQUE_ID TAVRO_TEST_FILE)
  target_compile_definitions(${target} PRIVATE
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:TAVRO_TEST_FILE=>)
  target_compile_options(${target} PRIVATE ${TAVRO_WARNINGS})
  # Test code needs no -O3, what it tests is built at the libraries' level: at -O1,
  # the sanitizer builds' level, it compiles a fifth faster. As in those builds, GCC's
  # flow analysis at -O1 takes an empty std::optional's payload for a read of an
  # uninitialised value.
  if("${CMAKE_CXX_FLAGS_${tavro_build_type}}" MATCHES "-O3")
    target_compile_options(${target} PRIVATE -O1 -Wno-maybe-uninitialized)
  endif()
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/source" "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Tests find generated fixtures and tools through these, whatever their working folder.
  target_compile_definitions(${target} PRIVATE
    TAVRO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAVRO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  # Only a guard against a hang, for a whole suite (the slowest take minutes on two
  # loaded cores); sanitized code runs several times slower.
  set(timeout 1800)
  if(TAVRO_SANITIZE)
    set(timeout 5400)
  endif()
  # Each suite is one ctest test, "<prefix><Suite>", listed once the binary is built.
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${suites_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      -D "TEST_PREFIX=${ARG_PREFIX}"
      -D "TEST_LABELS=${ARG_LABELS}"
      -D "TEST_TIMEOUT=${timeout}"
      -D "CTEST_FILE=${suites_file}"
      -P "${PROJECT_SOURCE_DIR}/cmake/TavroTestSuites.cmake"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
