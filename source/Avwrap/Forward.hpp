#pragma once

namespace avwrap {

class AudioBufferSinkFilter;
class AudioBufferSourceFilter;
class BufferSinkFilter;
class BufferSourceFilter;
class Codec;
class CodecDefinition;
class CodecError;
class Decoder;
class Dictionary;
class Encoder;
class FFmpegError;
class Filter;
class FilterDefinition;
class FilterError;
class FilterGraph;
class FilterInOut;
class Format;
class FormatDefinition;
class Frame;
class Identable;
class InputFormat;
class InputFormatDefinition;
class InputFormatStream;
class Log;
class MediaTypeError;
class OutputFormat;
class OutputFormatDefinition;
class OutputFormatStream;
class Packet;
class Stream;
class VideoBufferSinkFilter;
class VideoBufferSourceFilter;

struct BitmapInfo;
struct Empty;
struct ImageLayout;
struct PixelFormat;
struct Rational;
struct SampleFormat;

enum class MediaType;
enum class Status;

template<typename Value>
class Result;

}
