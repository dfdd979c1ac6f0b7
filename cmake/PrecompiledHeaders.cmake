# Most of a translation unit's compile time goes on the same standard, Qt and
# GoogleTest headers. Each target with enough sources parses those it can
# reach once, into a precompiled header; a target with fewer sources would
# spend more on the header than it saves.
set(TAVRIN_PCH_MIN_SOURCES 3)

set(TAVRIN_PCH_STD
  <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstring> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <string> <thread> <vector>)
set(TAVRIN_PCH_QT_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QList> <QObject>
  <QPointer> <QProcess> <QString> <QStringList> <QTemporaryDir> <QThread> <QTimer> <QUrl>
  <QVariant> <QVariantMap>)
set(TAVRIN_PCH_QT_WIDGETS
  <QApplication> <QCheckBox> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton> <QScreen>
  <QVBoxLayout> <QWidget>)
set(TAVRIN_PCH_GTEST <gtest/gtest.h>)

# The targets whose usage requirements a target compiles with: those it links,
# and, through each, the ones they pass on (not those passed on for linking only).
function(_tavrin_compile_closure target result)
  get_target_property(pending ${target} LINK_LIBRARIES)
  set(closure "")
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST closure)
      continue()
    endif()
    list(APPEND closure ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
    endif()
    get_target_property(passed ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS passed)
      if(TARGET ${link})
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${result} ${closure} PARENT_SCOPE)
endfunction()

# Targets of the same kind whose outside libraries bring the same definitions
# and options compile the headers alike, so one precompiled header serves them
# all. It is made in a target of its own that links just those libraries, so
# that no target's own definitions go into it.
function(_tavrin_header_host target closure headers result)
  set(outside "")
  foreach(link IN LISTS closure)
    get_target_property(imported ${link} IMPORTED)
    get_target_property(definitions ${link} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(options ${link} INTERFACE_COMPILE_OPTIONS)
    if(imported AND (definitions OR options))
      list(APPEND outside ${link})
    endif()
  endforeach()
  list(SORT outside)
  get_target_property(type ${target} TYPE)
  set(kind library)
  if(type STREQUAL "EXECUTABLE")
    set(kind executable)
  endif()
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  get_target_property(inlines_hidden ${target} VISIBILITY_INLINES_HIDDEN)
  string(MD5 key "${kind};${visibility};${inlines_hidden};${outside}")
  string(SUBSTRING ${key} 0 12 key)
  set(host tavrin_pch_${key})
  if(NOT TARGET ${host})
    set(source ${CMAKE_BINARY_DIR}/precompiled/${host}.cpp)
    if(kind STREQUAL "executable" AND NOT GTest::gtest_main IN_LIST outside)
      file(WRITE ${source} "int main() { return 0; }\n")
    else()
      file(WRITE ${source} "")
    endif()
    if(kind STREQUAL "executable")
      add_executable(${host} EXCLUDE_FROM_ALL ${source})
    else()
      add_library(${host} STATIC EXCLUDE_FROM_ALL ${source})
    endif()
    target_link_libraries(${host} PRIVATE ${outside})
    if(visibility)
      set_target_properties(${host} PROPERTIES CXX_VISIBILITY_PRESET ${visibility})
    endif()
    if(inlines_hidden)
      set_target_properties(${host} PROPERTIES VISIBILITY_INLINES_HIDDEN ${inlines_hidden})
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  set(${result} ${host} PARENT_SCOPE)
endfunction()

function(_tavrin_precompile_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(c_sources ${sources})
  list(FILTER c_sources INCLUDE REGEX "\\.c$")
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS TAVRIN_PCH_MIN_SOURCES)
    return()
  endif()
  _tavrin_compile_closure(${target} closure)
  set(headers ${TAVRIN_PCH_STD})
  if(Qt6::Core IN_LIST closure)
    list(APPEND headers ${TAVRIN_PCH_QT_CORE})
  endif()
  if(Qt6::Widgets IN_LIST closure)
    list(APPEND headers ${TAVRIN_PCH_QT_WIDGETS})
  endif()
  if(GTest::gtest IN_LIST closure)
    list(APPEND headers ${TAVRIN_PCH_GTEST})
  endif()
  # C sources of a mixed target go without; a generator expression ends at the
  # first '>', hence the header's closing bracket as $<ANGLE-R>.
  list(TRANSFORM headers REPLACE "^(.*)>$" "$<$<COMPILE_LANGUAGE:CXX>:\\1$<ANGLE-R>>")
  # Options of its own beyond warnings (as the fuzzed code's) change what a
  # header compiles to, and C sources want a header of their own: such a target
  # makes its own.
  get_target_property(options ${target} COMPILE_OPTIONS)
  list(FILTER options EXCLUDE REGEX "^-W")
  if(options OR c_sources)
    target_precompile_headers(${target} PRIVATE ${headers})
    return()
  endif()
  _tavrin_header_host(${target} "${closure}" "${headers}" host)
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# Gives every target below the given folder its precompiled header; called
# once all components are added.
function(tavrin_precompile_headers directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    _tavrin_precompile_target(${target})
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tavrin_precompile_headers(${subdirectory})
  endforeach()
endfunction()
