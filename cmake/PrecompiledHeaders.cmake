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

# The targets a target links, directly or through those it links.
function(_tavrin_link_closure target result)
  set(closure "")
  set(pending ${target})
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
    get_target_property(type ${current} TYPE)
    set(properties INTERFACE_LINK_LIBRARIES)
    get_target_property(imported ${current} IMPORTED)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property IN LISTS properties)
      get_target_property(links ${current} ${property})
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        if(TARGET ${link})
          list(APPEND pending ${link})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${result} ${closure} PARENT_SCOPE)
endfunction()

function(_tavrin_precompile_target target)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS TAVRIN_PCH_MIN_SOURCES)
    return()
  endif()
  _tavrin_link_closure(${target} closure)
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
  target_precompile_headers(${target} PRIVATE ${headers})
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
