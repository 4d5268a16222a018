#pragma once

namespace quillex {

class FilterGraph;
class FrameBuffer;
class FrameProvider;
class FrameReceiver;
class InputFile;
class InputFilter;
class OutputFile;
class OutputFilter;
class Session;

}
