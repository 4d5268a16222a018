#pragma once

namespace media {

class Mediator;
template<typename Base>
class Info;
class Logger;
class Queue;
class Reader;
class Output;
class ReaderSourceInfo;
class OutputSourceInfo;
class ReaderSource;
class OutputSource;
class Writer;
class Input;
class Transcoder;
enum class Dither;

}
