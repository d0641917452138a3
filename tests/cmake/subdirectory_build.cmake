# Adds Verindo to a tiny parent project with add_subdirectory, as another CMake project would, and
# checks that its targets find their own files: the configuration succeeds, a file including a core
# header compiles with verindo_core's include folders, and no build rule looks for Verindo's files in
# the parent's folder.
#
#   cmake -DSOURCE=<verindo source> -DWORK=<scratch folder> -DGENERATOR=<generator>
#         [-DCXX=<compiler>] [-DPREFIX_PATH=<paths>] [-DTOOLCHAIN=<file>] -P subdirectory_build.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/parent")
file(WRITE "${WORK}/parent/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(parent LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Qt6 REQUIRED COMPONENTS Core)
add_subdirectory(\"${SOURCE}\" verindo)
add_library(probe OBJECT probe.cpp)
target_include_directories(probe PRIVATE $<TARGET_PROPERTY:verindo_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(probe PRIVATE Qt6::Core)
")
file(WRITE "${WORK}/parent/probe.cpp" "#include \"documents/text_codec.h\"\n")

set(args -S "${WORK}/parent" -B "${WORK}/build" -G "${GENERATOR}" -DVERINDO_BENCH=ON)
foreach(pair IN ITEMS "CXX;CMAKE_CXX_COMPILER" "PREFIX_PATH;CMAKE_PREFIX_PATH" "TOOLCHAIN;CMAKE_TOOLCHAIN_FILE")
    list(GET pair 0 given)
    list(GET pair 1 variable)
    if(${given})
        list(APPEND args "-D${variable}=${${given}}")
    endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" ${args} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed)
    message(FATAL_ERROR "Configuring Verindo as a subdirectory failed:\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target probe
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed)
    message(FATAL_ERROR "A core header does not compile in a parent project:\n${out}")
endif()

file(GLOB_RECURSE rules "${WORK}/build/build.ninja" "${WORK}/build/*.make" "${WORK}/build/*.vcxproj")
foreach(rule IN LISTS rules)
    file(STRINGS "${rule}" stray REGEX "${WORK}/parent/(app|resources|tests|bench|fuzz)/")
    if(stray)
        list(GET stray 0 first)
        message(FATAL_ERROR "${rule} looks for Verindo's files in the parent's folder:\n${first}")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
