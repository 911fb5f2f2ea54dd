# Adds every direct sub-directory of DIR that has a CMakeLists.txt, in name order.
function(kelmaris_add_subdirectories dir)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# Collects the .cpp/.h files below the current source directory (recursively
# when RECURSE is given) into OUT.
function(kelmaris_glob_sources out)
  cmake_parse_arguments(G "RECURSE" "" "" ${ARGN})
  if(G_RECURSE)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  else()
    file(GLOB files CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

set(KELMARIS_SANITIZER_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/cmake/lsan.supp)
# The sanitizer runtime of clang 14 takes some dynamic TLS blocks that glibc
# >= 2.25 hands out for headers of older glibc and reads past them; the leak
# check at exit then dies now and then ("Tracer caught signal 11") although
# nothing leaked. Not intercepting __tls_get_addr avoids it; LeakSanitizer
# still scans the threads' static TLS and stacks.
set(KELMARIS_ASAN_COMMON "intercept_tls_get_addr=0")

# kelmaris_add_qtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [ENV k=v ...] [GUI])
# One QtTest executable registered with CTest. Tests run on the offscreen
# platform, with their own data directory, and fail on sanitizer reports.
# GUI tests need full allocation stacks so that the leaks of Qt's offscreen
# platform plugin (its screens are never freed) match their suppression.
function(kelmaris_add_qtest name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(datadir ${CMAKE_BINARY_DIR}/testdata/${name})
  set(asan "detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:${KELMARIS_ASAN_COMMON}")
  if(T_GUI)
    string(APPEND asan ":fast_unwind_on_malloc=0")
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELMARIS_DATA_DIR=${datadir};XDG_CONFIG_HOME=${datadir}/config;KELMARIS_SHARE_DIR=${KELMARIS_SHARE_DIR};KELMARIS_SOURCE_DIR=${CMAKE_SOURCE_DIR};ASAN_OPTIONS=${asan};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${KELMARIS_SANITIZER_SUPPRESSIONS}:print_suppressions=0;${T_ENV}")
endfunction()

# kelmaris_add_fuzzer(<name> SOURCES ... LIBS ... [CORPUS dir ...] [SECONDS n])
# A libFuzzer target, built only with KELMARIS_FUZZ; registered with CTest
# under the label "fuzz" to run for a short, fixed time over its corpus
# directories (read only; new inputs go to a working directory of the build).
function(kelmaris_add_fuzzer name)
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS;CORPUS" ${ARGN})
  if(NOT KELMARIS_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(NOT F_SECONDS)
    set(F_SECONDS 30)
  endif()
  set(workdir ${CMAKE_BINARY_DIR}/fuzz/${name}-corpus)
  file(MAKE_DIRECTORY ${workdir})
  add_test(NAME ${name}
    COMMAND $<TARGET_FILE:${name}> -max_total_time=${F_SECONDS} -seed=1 -rss_limit_mb=2048
            -max_len=65536 ${workdir} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=${KELMARIS_ASAN_COMMON};LSAN_OPTIONS=suppressions=${KELMARIS_SANITIZER_SUPPRESSIONS}")
endfunction()

# kelmaris_add_layer(<target> sources...): one static library of the program's
# layers. A layer that has no sources yet still builds (from an empty unit).
function(kelmaris_add_layer target)
  set(sources ${ARGN})
  if(NOT sources)
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${empty} "// no sources yet\n")
    set(sources ${empty})
  endif()
  add_library(${target} STATIC ${sources})
  kelmaris_autogen_follows_sources(${target} ${sources})
endfunction()

# With Ninja, moc runs again only when a file it saw last time changes, so a
# header that a glob adds later would never be moc'ed in an existing build
# tree. When the source list differs from the one of the last configure run,
# moc's stamp is removed, which makes it run again.
function(kelmaris_autogen_follows_sources target)
  string(REPLACE ";" "\n" listing "${ARGN}")
  set(listfile ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${listfile})
    file(READ ${listfile} previous)
  endif()
  if(NOT previous STREQUAL "${listing}")
    file(WRITE ${listfile} "${listing}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
