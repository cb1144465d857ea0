/*
 * Tests for CBackgroundJob, as these tests use it. Start runs its work on another thread and posts
 * the result callback to the context object's thread, where it runs only when that thread's event
 * loop does. Wait blocks until the work has finished. Cancel sets the CancelFlag that work taking
 * one can poll. The job's destructor cancels and waits. The work may return a value or nothing,
 * may take a CancelFlag, and a second Start runs beside a first that is still busy.
 */
#include "ui/toolkit/background_job.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace brelox;

class BackgroundJobTest : public QObject {
    Q_OBJECT

private slots:
    void DeliversResultLaterOnTheContextsThread();
    void DeliversAfterAJobWithoutResult();
    void DestructorWaitsForTheJob();
    void NoDeliveryToAContextThatIsGone();
    void CancelReachesTheJobAndDropsItsResult();
    void DestructorCancelsAJobThatWaitsForIt();
    void LaterJobRunsBesideAnEarlierOne();
};

void BackgroundJobTest::DeliversResultLaterOnTheContextsThread() {
    QObject context;
    QThread* ranOn = nullptr;
    QThread* deliveredOn = nullptr;
    int delivered = 0;
    CBackgroundJob job;
    job.Start(
        &context,
        [&ranOn] {
            ranOn = QThread::currentThread();
            return 42;
        },
        [&](int result) {
            deliveredOn = QThread::currentThread();
            delivered = result;
        });
    // Wait returns once the work has run, while the delivery is still queued.
    job.Wait();
    QCOMPARE(delivered, 0); // queued: nothing arrives before the context's loop runs
    // QTRY_COMPARE spins the event loop, which runs the queued delivery on this thread.
    QTRY_COMPARE(delivered, 42);
    QVERIFY(ranOn != QThread::currentThread());
    QCOMPARE(deliveredOn, QThread::currentThread());
}

void BackgroundJobTest::DeliversAfterAJobWithoutResult() {
    QObject context;
    std::atomic<bool> ran{false};
    bool delivered = false;
    CBackgroundJob job;
    job.Start(
        &context, [&ran] { ran = true; }, [&] { delivered = ran; });
    QTRY_VERIFY(delivered);
}

void BackgroundJobTest::DestructorWaitsForTheJob() {
    QObject context;
    std::atomic<bool> finished{false};
    {
        CBackgroundJob job;
        job.Start(
            &context,
            [&finished] {
                // The sleep keeps the work running when the scope below closes.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                finished = true;
            },
            [] {});
    }
    // The destructor returned only after the work was done.
    QVERIFY(finished);
}

// The owner's order: the job goes first, then its context; the result still on its way is
// dropped.
void BackgroundJobTest::NoDeliveryToAContextThatIsGone() {
    bool delivered = false;
    {
        auto context = std::make_unique<QObject>();
        CBackgroundJob job;
        job.Start(
            context.get(), [] { return 1; }, [&delivered](int) { delivered = true; });
        // The work has finished, so only the queued delivery is still outstanding.
        job.Wait();
    }
    // Runs any delivery still queued; none may reach the context that is gone.
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

void BackgroundJobTest::CancelReachesTheJobAndDropsItsResult() {
    QObject context;
    std::atomic<bool> started{false};
    bool delivered = false;
    CBackgroundJob job;
    job.Start(
        &context,
        [&started](const CancelFlag& cancelled) {
            started = true;
            // The loop ends only through Cancel.
            while (!cancelled) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return 1;
        },
        [&delivered](int) { delivered = true; });
    // Waits until the work is actually running, so the cancel reaches live work.
    QTRY_VERIFY(started);
    job.Cancel();
    job.Wait();
    // Gives any queued delivery the chance to run; a cancelled result must not.
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

// A job that ends only when told: the owner's end must tell it, or this test never ends.
void BackgroundJobTest::DestructorCancelsAJobThatWaitsForIt() {
    QObject context;
    std::atomic<bool> gaveUp{false};
    {
        CBackgroundJob job;
        job.Start(
            &context,
            [&gaveUp](const CancelFlag& cancelled) {
                // The loop ends only when the job's destruction cancels it.
                while (!cancelled) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                gaveUp = true;
            },
            [] {});
    }
    QVERIFY(gaveUp);
}

// The first job ends only after the second has run: a Start that waited for the first would
// never return.
void BackgroundJobTest::LaterJobRunsBesideAnEarlierOne() {
    QObject context;
    std::atomic<bool> secondRan{false};
    QStringList delivered;
    CBackgroundJob job;
    job.Start(
        &context,
        [&secondRan] {
            // Waits until the second job has run, so the two must run at the same time.
            while (!secondRan) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        [&delivered] { delivered << QStringLiteral("first"); });
    job.Start(
        &context, [&secondRan] { secondRan = true; },
        [&delivered] { delivered << QStringLiteral("second"); });
    // Both results arrive; their order is not checked.
    QTRY_COMPARE(delivered.size(), 2);
    QVERIFY(delivered.contains(QStringLiteral("first")));
}

QTEST_GUILESS_MAIN(BackgroundJobTest)
#include "background_job_test.moc"
