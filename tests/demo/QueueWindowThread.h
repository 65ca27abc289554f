// A window thread for tests without Qt: tasks wait in a queue until the test's own thread
// (the window thread) pumps them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "model/WindowThread.h"

namespace sorvel::test {

class QueueWindowThread : public demo::WindowThread {
public:
    void Send(Task task) override {
        if (IsCurrent()) return task();
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        Push([task = std::move(task), done] {
            task();
            done->set_value();
        });
        finished.wait();
    }
    void Post(Task task) override { Push(std::move(task)); }
    bool IsCurrent() const override { return std::this_thread::get_id() == owner_; }

    // Runs queued tasks until `ready` holds (true) or `limitMs` passed (false).
    bool PumpUntil(const std::function<bool()>& ready, int limitMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;) {
            if (ready()) return true;
            Task task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!changed_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return ready();
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    // Runs what is queued for `ms`.
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

private:
    void Push(Task task) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        changed_.notify_all();
    }

    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;
};

}  // namespace sorvel::test
