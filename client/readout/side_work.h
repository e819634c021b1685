#pragma once
// Work of a readout that runs beside its steps on a thread of its own (the
// front end's, when it watches its threads): started once, its result taken
// once, the thread always joined, at the latest when the work is dropped.
#include "gpsbabel/gpsbabel_files.h"
#include "system/thread_priority.h"

#include <functional>
#include <thread>
#include <utility>

namespace trk7700::client {

template <typename Result>
class SideWork {
public:
    // Work that gives way fills the gaps the main steps leave; work a main
    // step waits for (GPSBabel's input) does not.
    explicit SideWork(bool givesWay = true) : givesWay_(givesWay) {}
    SideWork(const SideWork &) = delete;
    SideWork &operator=(const SideWork &) = delete;
    ~SideWork() { join(); }

    bool started() const { return started_; }

    void start(const ProgramWatch &watch, std::function<Result()> work)
    {
        join();
        started_ = true;
        std::function<void()> run = [this, work = std::move(work)] {
            if (givesWay_) giveWayToMainWork();
            result_ = work();
        };
        thread_ = watch.startThread ? watch.startThread(std::move(run)) : std::thread(std::move(run));
    }

    // Waits for the work and hands on its result; the work is then no longer started.
    Result take()
    {
        join();
        started_ = false;
        return std::exchange(result_, Result{});
    }

private:
    void join()
    {
        if (thread_.joinable()) thread_.join();
    }

    std::thread thread_;
    Result result_{};
    bool started_ = false;
    bool givesWay_ = true;
};

}  // namespace trk7700::client
