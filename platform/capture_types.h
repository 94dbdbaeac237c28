// Media-framework vocabulary of the capture layer: media types, the video-info
// format block, pin categories and the identifiers that name them.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

using REFERENCE_TIME = std::int64_t;  // 100-nanosecond units

struct BITMAPINFOHEADER {
  LONG biWidth = 0;
  LONG biHeight = 0;
  WORD biBitCount = 0;
  DWORD biCompression = 0;  // fourcc of the frames
  DWORD biSizeImage = 0;
};

struct VIDEOINFOHEADER {
  REFERENCE_TIME AvgTimePerFrame = 0;
  BITMAPINFOHEADER bmiHeader;
};

// A media type; the format block is a video-info header when formattype is
// FORMAT_VideoInfo and carries no meaning otherwise.
struct AM_MEDIA_TYPE {
  GUID majortype{};
  GUID subtype{};
  bool bFixedSizeSamples = false;
  ULONG lSampleSize = 0;
  GUID formattype{};
  VIDEOINFOHEADER format;
};

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr GUID MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIATYPE_Interleaved = {0x73766169, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_YUY2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID MEDIASUBTYPE_MJPG = {0x47504A4D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID FORMAT_VideoInfo = {0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
inline constexpr GUID PIN_CATEGORY_CAPTURE = {0xfb6c4281, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_PREVIEW = {0xfb6c4282, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};
inline constexpr GUID PIN_CATEGORY_VIDEOPORT = {0xfb6c4285, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}};

// Media-framework failure results.
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeHresult(0x80040209u);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHresult(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeHresult(0x80040217u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = MakeHresult(0x8004025Fu);
constexpr HRESULT VFW_E_WRONG_STATE = MakeHresult(0x80040227u);

// Fourcc of the YUY2 (YUYV) frames the box delivers.
inline constexpr DWORD kFourccYuy2 = 0x32595559;  // 'Y','U','Y','2'

// The media type the frames of the scan box arrive in: video, YUY2,
// variable sample size, no format block.
inline AM_MEDIA_TYPE Yuy2VideoMediaType() {
  AM_MEDIA_TYPE mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_YUY2;
  mt.bFixedSizeSamples = false;
  mt.formattype = GUID_NULL;
  return mt;
}
