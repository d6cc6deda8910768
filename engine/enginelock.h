#pragma once

#include <QMutex>

// Qt's mutex and its queued-signal hand-over work below ThreadSanitizer's
// sight (futexes inside an uninstrumented library). The engine states the
// ordering they give explicitly, so the sanitizer checks our own code and
// nothing needs to be suppressed wholesale.
#if defined(__SANITIZE_THREAD__)
#define DRIVESWEEP_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DRIVESWEEP_TSAN 1
#endif
#endif

#ifdef DRIVESWEEP_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

// Everything written before HandOverRelease(x) happens before everything read
// after a matching HandOverAcquire(x) in another thread; used where a queued
// signal carries work from one thread to another.
inline void HandOverRelease(const void* addr)
{
#ifdef DRIVESWEEP_TSAN
    __tsan_release(const_cast<void*>(addr));
#else
    Q_UNUSED(addr);
#endif
}

inline void HandOverAcquire(const void* addr)
{
#ifdef DRIVESWEEP_TSAN
    __tsan_acquire(const_cast<void*>(addr));
#else
    Q_UNUSED(addr);
#endif
}

// QMutexLocker that also tells ThreadSanitizer about the acquire and release.
// Use it for every lock the engine shares between threads, including the
// queues that the pages fill.
class EngineLocker
{
public:
    explicit EngineLocker(QMutex* mutex) : m_mutex(mutex)
    {
        m_mutex->lock();
        HandOverAcquire(m_mutex);
    }
    ~EngineLocker()
    {
        HandOverRelease(m_mutex);
        m_mutex->unlock();
    }
    EngineLocker(const EngineLocker&) = delete;
    EngineLocker& operator=(const EngineLocker&) = delete;

private:
    QMutex* m_mutex;
};
