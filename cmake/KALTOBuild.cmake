# Build settings shared by every target of the tree.

set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# Libraries and modules find their neighbours without LD_LIBRARY_PATH.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN:$ORIGIN/../lib")

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Precompiled headers are cacheable only when ccache may ignore __TIME__ and the header's fresh time stamp.
  set(launcher ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# mold links the large test programs and the many fuzz and benchmark programs several times faster than the
# system linker.
find_program(KALTO_MOLD_PROGRAM mold)
if(KALTO_MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

# Unity builds: the sources of each target compiled in batches, so that the headers they share are parsed once a
# batch. Sources whose file-local names clash with another's are marked SKIP_UNITY_BUILD_INCLUSION where their
# target is made.
option(KALTO_UNITY_BUILD "Compile the sources of each target in batches" ON)
if(KALTO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
  # A batch file includes the sources, so GCC takes a fixture class in a source's anonymous namespace for one in
  # a header.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # Debug info is large for template-heavy code; keep the link fast.
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
endif()

if(KALTO_SANITIZE)
  # Line tables are all that the sanitizers' reports use; full debug information only slows compiling and linking.
  add_compile_options(-fsanitize=${KALTO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -g1)
  add_link_options(-fsanitize=${KALTO_SANITIZE})
endif()

# Registers a library's GoogleTest program with CTest. PREFIX (optional) starts the CTest name of each case,
# so that `ctest -R` can pick one library's cases; LABELS (optional) labels every case (`ctest -L`).
#
# With KALTO_TEST_SUITE_FILTER set, a program is built only from the sources that hold a suite whose CTest name
# (PREFIX, suite, ".") matches it, and from those that hold no test at all (mains, support code): the
# ThreadSanitizer build compiles just the threaded suites it runs.
set(KALTO_TEST_SUITE_FILTER "" CACHE STRING "Regular expression of the test suites whose sources are built (all when empty)")
function(kalto_add_test_program name)
  cmake_parse_arguments(ARG "" "PREFIX;LABELS" "SOURCES;LIBS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(KALTO_TEST_SUITE_FILTER)
    set(sources)
    foreach(src ${ARG_SOURCES})
      get_filename_component(path ${src} ABSOLUTE)
      file(STRINGS ${path} tests REGEX "^[ \t]*(TYPED_)?TEST(_F|_P)?[ \t]*\\([ \t]*[A-Za-z0-9_]+[ \t]*,")
      set(keep TRUE)
      if(tests)
        set(keep FALSE)
        foreach(line IN LISTS tests)
          string(REGEX REPLACE "^[^(]*\\([ \t]*([A-Za-z0-9_]+).*$" "\\1" suite "${line}")
          if("${ARG_PREFIX}${suite}." MATCHES "${KALTO_TEST_SUITE_FILTER}")
            set(keep TRUE)
            break()
          endif()
        endforeach()
      endif()
      if(keep)
        list(APPEND sources ${src})
      endif()
    endforeach()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # GoogleTest's headers cost seconds in every test source; parse them once per program.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  # The optimiser's time on test code buys nothing: the libraries under test keep the build's level.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  # Fixture folder of the library's tests, as a compiled-in path.
  target_compile_definitions(${name} PRIVATE KALTO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS ${ARG_LABELS})
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${ARG_PREFIX}"
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${labels})
endfunction()

# Precompiles the Qt headers most sources of a Qt target include; COMPONENTS names the Qt modules it uses.
function(kalto_qt_precompiled_headers target)
  cmake_parse_arguments(ARG "" "" "COMPONENTS" ${ARGN})
  set(headers <QtCore/QObject> <QtCore/QString> <QtCore/QThread> <QtCore/QTimer> <QtCore/QCoreApplication>)
  if("Gui" IN_LIST ARG_COMPONENTS)
    list(APPEND headers <QtGui/QColor> <QtGui/QIcon> <QtGui/QImage> <QtGui/QPixmap>)
  endif()
  if("Widgets" IN_LIST ARG_COMPONENTS)
    list(APPEND headers <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QLayout>
         <QtWidgets/QPushButton>)
  endif()
  if("Test" IN_LIST ARG_COMPONENTS)
    list(APPEND headers <QtTest/QTest> <QtTest/QSignalSpy>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Makes a shared library that other targets link also a module of the program: the program folder (bin/) gets
# "<name>.so" as a hard link to the library file, so the module manager's dlopen maps the very library the
# linker already loaded (same file, same inode), and "<name>" joins the ModuleList written there. A hard link
# and not a symbolic one: the module manager refuses module files that resolve outside its folder. Made again
# after every link, since the linker writes a new file. NAME defaults to the target's name.
function(kalto_add_module_file target)
  cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${target})
  endif()
  set(module_file ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${ARG_NAME}.so)
  # Loaded from the program folder, the module finds the libraries it links (and the program does not)
  # beside the others.
  set_property(TARGET ${target} APPEND PROPERTY BUILD_RPATH "$ORIGIN/../lib")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${module_file}
    COMMAND ${CMAKE_COMMAND} -E create_hardlink $<TARGET_FILE:${target}> ${module_file}
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY KALTO_MODULE_NAMES ${ARG_NAME})
  get_property(names GLOBAL PROPERTY KALTO_MODULE_NAMES)
  list(REMOVE_DUPLICATES names)
  list(JOIN names "\n" module_list)
  # Written only when its text changes, so configuring again rebuilds nothing.
  file(CONFIGURE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ModuleList CONTENT "${module_list}\n" @ONLY)
endfunction()
# Include/KALTOConfig.h carries the platform version to modules built against the tree; it must match the
# project's version.
file(STRINGS ${PROJECT_SOURCE_DIR}/Include/KALTOConfig.h KALTO_CONFIG_VERSION REGEX "^#define KALTO_VERSION \"")
string(REGEX REPLACE "^#define KALTO_VERSION \"([^\"]*)\".*" "\\1" KALTO_CONFIG_VERSION "${KALTO_CONFIG_VERSION}")
foreach(part MAJOR MINOR PATCH)
  file(STRINGS ${PROJECT_SOURCE_DIR}/Include/KALTOConfig.h line REGEX "^#define KALTO_VERSION_${part} ")
  string(REGEX REPLACE "^#define KALTO_VERSION_${part} ([0-9]+).*" "\\1" KALTO_CONFIG_${part} "${line}")
endforeach()
if(NOT KALTO_CONFIG_VERSION STREQUAL PROJECT_VERSION OR NOT
   "${KALTO_CONFIG_MAJOR}.${KALTO_CONFIG_MINOR}.${KALTO_CONFIG_PATCH}" STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "Include/KALTOConfig.h holds version ${KALTO_CONFIG_VERSION} "
                      "(${KALTO_CONFIG_MAJOR}.${KALTO_CONFIG_MINOR}.${KALTO_CONFIG_PATCH}), the project ${PROJECT_VERSION}")
endif()

# Compiles GLSL shaders to SPIR-V for Vulkan 1.0 and validates each module: per source <name>.<stage>,
# `glslangValidator -V --target-env vulkan1.0` writes <OUTPUT_DIR>/<name>.<stage>.spv, which `spirv-val
# --target-env vulkan1.0` must accept. Either failing fails the build (and leaves no .spv behind). The target
# depends on the modules.
find_program(KALTO_GLSLANG_VALIDATOR glslangValidator)
find_program(KALTO_SPIRV_VAL spirv-val)
#
# With DEFINES, each define list entry (NAME=VALUE) is passed as -D; INCLUDE_DIRS as -I. OUTPUT_FILE names the one
# output of a single source; NAME gives the target's custom target its own suffix (<target>_<NAME>_spirv), so that
# several calls may add to one target.
function(kalto_add_spirv_shaders target)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR;OUTPUT_FILE;NAME" "SOURCES;DEFINES;INCLUDE_DIRS" ${ARGN})
  set(extra_args)
  foreach(define ${ARG_DEFINES})
    list(APPEND extra_args -D${define})
  endforeach()
  set(extra_depends)
  foreach(dir ${ARG_INCLUDE_DIRS})
    list(APPEND extra_args -I${dir})
    file(GLOB dir_headers CONFIGURE_DEPENDS ${dir}/*.glsl)
    list(APPEND extra_depends ${dir_headers})
  endforeach()
  if(NOT KALTO_GLSLANG_VALIDATOR OR NOT KALTO_SPIRV_VAL)
    message(FATAL_ERROR "glslangValidator and spirv-val are needed (packages glslang-tools and spirv-tools)")
  endif()
  set(outputs)
  foreach(src ${ARG_SOURCES})
    get_filename_component(path ${src} ABSOLUTE)
    get_filename_component(name ${src} NAME)
    set(output ${ARG_OUTPUT_DIR}/${name}.spv)
    if(ARG_OUTPUT_FILE)
      set(output ${ARG_OUTPUT_DIR}/${ARG_OUTPUT_FILE})
    endif()
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
      COMMAND ${KALTO_GLSLANG_VALIDATOR} -V --target-env vulkan1.0 ${extra_args} -o ${output}.tmp ${path}
      COMMAND ${KALTO_SPIRV_VAL} --target-env vulkan1.0 ${output}.tmp
      COMMAND ${CMAKE_COMMAND} -E rename ${output}.tmp ${output}
      DEPENDS ${path} ${extra_depends}
      COMMENT "glslangValidator -V --target-env vulkan1.0 ${ARG_DEFINES} ${name}; spirv-val --target-env vulkan1.0 ${output}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  set(custom_target ${target}_spirv)
  if(ARG_NAME)
    set(custom_target ${target}_${ARG_NAME}_spirv)
  endif()
  add_custom_target(${custom_target} DEPENDS ${outputs})
  add_dependencies(${target} ${custom_target})
endfunction()
