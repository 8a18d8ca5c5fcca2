// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>

// Long work (re-keying the tables, converting a document, making a PDF) runs on the program's
// thread pool, never on the window's thread. The work gets the promise: it reports its progress
// there and ends with its result. A QFutureWatcher on the window's thread hears of both as
// queued signals, and nothing more once it is gone; the work must therefore hold all it uses.
// The pool finishes what it has begun before the program ends.
template <class Result, class Work> QFuture<Result> RunInBackground(Work work)
{
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        work(*promise);
        promise->finish();
    });
    return future;
}
