#pragma once

namespace platform::media {

class CMError;
class CVError;
class PixelBuffer;
class PixelBufferPool;
class SampleBuffer;
struct FormatDescription;
struct MediaTime;
struct MediaTimeRange;
struct SampleTimingInfo;

}
