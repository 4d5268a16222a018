#pragma once

// Forward declarations of the foundation stand-ins, for headers that only pass
// them around.

namespace platform::foundation {

class BlockOperation;
class Decoder;
class Encoder;
class DateFormatter;
class DelayScheduler;
class NotificationCenter;
class Operation;
class OperationQueue;
class Semaphore;
class SerialQueue;
class ThreadPool;
class Timer;
struct MainQueue;
struct Notification;

}
