#pragma once
// Next-frame callbacks: run once after the next paint of the watched main
// window (AppLifecycle::I().watchedWindow()), or on the next event-loop turn
// when that window is missing, hidden or not exposed. Callbacks added while
// callbacks run wait for the frame after.
#include <qcoro/qcorotask.h>
#include <QObject>

#include <functional>

namespace fenk {

// fn is skipped when context (if given) is destroyed first.
void addPostFrameCallback(std::function<void()> fn, QObject* context = nullptr);

// co_await nextFrame(): resumes after the next frame.
QCoro::Task<> nextFrame();

}  // namespace fenk
