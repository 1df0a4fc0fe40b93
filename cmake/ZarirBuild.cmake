# Compiler switches shared by every target of ours. Third-party code (googletest)
# is built without them.

set(ZARIR_WARNINGS -Wall -Wextra -Wshadow -Wpointer-arith -Wcast-align
    -Wwrite-strings -Wmissing-declarations -Wno-unused-parameter -Werror)

if(ZARIR_SANITIZE STREQUAL "thread")
  set(ZARIR_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(ZARIR_SANITIZE OR ZARIR_FUZZ)
  set(ZARIR_SANITIZE_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
endif()
if(ZARIR_FUZZ)
  # Coverage for libFuzzer in every library; the fuzz targets link its main.
  list(APPEND ZARIR_SANITIZE_FLAGS -fsanitize=fuzzer-no-link)
endif()

# Profile-guided builds (scripts/build pgo): GENERATE makes programs that
# write their branch and call counts into ZARIR_PGO_DIR when they exit (plain
# counters: the training runs on one thread, atomic ones made it several
# times slower); USE
# rebuilds in the same folder from those counts, so each object finds the
# counts its own path was written under. Code the training run never reached
# is optimised as usual. The flags change only how the code is laid out and
# inlined, never what the integer arithmetic computes.
set(ZARIR_PGO "" CACHE STRING "Profile-guided build stage: empty, GENERATE or USE")
set(ZARIR_PGO_DIR "${CMAKE_BINARY_DIR}/profile" CACHE PATH "Where the profile counts are kept")
if(ZARIR_PGO STREQUAL "GENERATE")
  set(ZARIR_PGO_FLAGS -fprofile-generate=${ZARIR_PGO_DIR} -fprofile-update=single)
elseif(ZARIR_PGO STREQUAL "USE")
  set(ZARIR_PGO_FLAGS -fprofile-use=${ZARIR_PGO_DIR} -fprofile-partial-training
      -Wno-missing-profile)
elseif(NOT ZARIR_PGO STREQUAL "")
  message(FATAL_ERROR "ZARIR_PGO must be empty, GENERATE or USE, not ${ZARIR_PGO}")
endif()

# Windows programs must run without the mingw run-time DLLs beside them.
if(WIN32)
  set(ZARIR_STATIC_LINK -static -static-libgcc -static-libstdc++)
  # The programs' manifests name the processor they are built for; a
  # mismatch keeps Windows from starting them.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ZARIR_MANIFEST_ARCH amd64)
  else()
    set(ZARIR_MANIFEST_ARCH X86)
  endif()
endif()

function(zarir_target_defaults target)
  target_compile_options(${target} PRIVATE ${ZARIR_WARNINGS} ${ZARIR_SANITIZE_FLAGS}
                         ${ZARIR_PGO_FLAGS})
  target_link_options(${target} PRIVATE ${ZARIR_SANITIZE_FLAGS} ${ZARIR_STATIC_LINK}
                      ${ZARIR_PGO_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  if(WIN32)
    # Keep the headers to the ANSI API and out of min/max trouble.
    target_compile_definitions(${target} PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX
                               _WIN32_WINNT=0x0601 WINVER=0x0601)
  endif()
endfunction()

# The layer table (layers.txt): sets ZARIR_LAYERS to the folders, lowest
# first, and for each folder F ZARIR_LAYER_BUILDS_F ("both" or "windows") and
# ZARIR_LAYER_USES_F (the folders it may use).
function(zarir_read_layers)
  file(STRINGS ${PROJECT_SOURCE_DIR}/layers.txt rows REGEX "^[a-z]")
  set(layers)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
    list(POP_FRONT fields folder builds)
    foreach(used IN LISTS fields)
      if(NOT used IN_LIST layers)
        message(FATAL_ERROR "layers.txt: ${folder} uses ${used}, which is not listed above it")
      endif()
    endforeach()
    list(APPEND layers ${folder})
    set(ZARIR_LAYER_BUILDS_${folder} ${builds} PARENT_SCOPE)
    set(ZARIR_LAYER_USES_${folder} ${fields} PARENT_SCOPE)
  endforeach()
  set(ZARIR_LAYERS ${layers} PARENT_SCOPE)
endfunction()

# zarir_layer_library(SOURCES ... [LIBS ...])
# The library of the folder being configured, zarir_<folder>, linked to the
# libraries of the folders it uses (layers.txt) and to LIBS (system and
# third-party libraries).
function(zarir_layer_library)
  cmake_parse_arguments(ZL "" "" "SOURCES;LIBS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT DEFINED ZARIR_LAYER_BUILDS_${folder})
    message(FATAL_ERROR "${folder} is not a folder of layers.txt")
  endif()
  set(uses)
  foreach(used IN LISTS ZARIR_LAYER_USES_${folder})
    list(APPEND uses zarir_${used})
  endforeach()
  add_library(zarir_${folder} STATIC ${ZL_SOURCES})
  zarir_target_defaults(zarir_${folder})
  target_link_libraries(zarir_${folder} PUBLIC ${uses} ${ZL_LIBS})
endfunction()

# zarir_program(name [GUI] SOURCES ... [LIBS ...])
function(zarir_program name)
  cmake_parse_arguments(ZP "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ZP_SOURCES})
  zarir_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ZP_LIBS})
  if(WIN32 AND ZP_GUI)
    target_link_options(${name} PRIVATE -mwindows)
  endif()
endfunction()
