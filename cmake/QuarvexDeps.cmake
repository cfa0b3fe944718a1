# Every third-party dependency is found once here; targets link the imported targets.
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED CONFIG
  COMPONENTS thread system date_time regex program_options random container)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(FlatBuffers CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

# Qt, FFmpeg, OpenCV and libcurl are only needed by the monitor side; found on demand
# by the folders that use them so that the store side builds without them.
macro(quarvex_find_qt)
  if(NOT TARGET Qt5::Widgets)
    find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets)
  endif()
endmacro()

macro(quarvex_find_media)
  if(NOT TARGET PkgConfig::FFMPEG)
    pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavcodec libavutil)
  endif()
  if(NOT TARGET opencv_min)
    find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
    find_library(OPENCV_CORE_LIB opencv_core REQUIRED)
    find_library(OPENCV_IMGPROC_LIB opencv_imgproc REQUIRED)
    add_library(opencv_min INTERFACE IMPORTED GLOBAL)
    target_include_directories(opencv_min SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
    target_link_libraries(opencv_min INTERFACE ${OPENCV_IMGPROC_LIB} ${OPENCV_CORE_LIB})
  endif()
endmacro()

macro(quarvex_find_curl)
  if(NOT TARGET CURL::libcurl)
    find_package(CURL REQUIRED)
  endif()
endmacro()
