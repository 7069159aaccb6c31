#include "platform/render/RowWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

TEST(RowWorkers, EveryRowIsDoneOnceInSlicesInOrder)
{
    for (const int threads : {1, 2, 3, 5}) {
        RowWorkers workers(threads);
        EXPECT_EQ(workers.GetThreadCount(), threads);
        for (const int rows : {0, 1, 4, 101}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << rows << " rows");
            std::vector<int> doneBy(size_t(rows), -1);
            std::vector<int> firsts(size_t(threads), -1);
            workers.Run([&](int firstRow, int rowCount) {
                EXPECT_GT(rowCount, 0);
                for (int y = firstRow; y < firstRow + rowCount; ++y) {
                    doneBy[size_t(y)] = firstRow; // each row written by one thread only
                }
            }, rows);
            for (int y = 0; y < rows; ++y) {
                ASSERT_GE(doneBy[size_t(y)], 0) << "row " << y;
                ASSERT_LE(doneBy[size_t(y)], y);
                if (y > 0) {
                    ASSERT_GE(doneBy[size_t(y)], doneBy[size_t(y - 1)]); // contiguous slices
                }
            }
        }
    }
}

TEST(RowWorkers, StartReturnsBeforeTheJobEndsAndJobsDoNotOverlap)
{
    RowWorkers workers(3);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<int> rows(30, 0);
    workers.Start([&](int firstRow, int rowCount) {
        released.wait();
        for (int y = firstRow; y < firstRow + rowCount; ++y)
            rows[size_t(y)] = 1;
    }, 30);
    release.set_value(); // had Start waited for the job, the test would never get here
    // The second job starts only once the first has ended everywhere, so it sees all its rows.
    std::atomic<int> seen{0};
    workers.Start([&](int, int) {
        int ones = 0;
        for (int value : rows)
            ones += value;
        seen += ones;
    }, 30);
    workers.Wait();
    EXPECT_EQ(seen.load(), 3 * 30);
}
