#include <gtest/gtest.h>

#include <thread>

#include "core/blocking_queue.h"
#include "core/manual_event.h"

using namespace murvela;

TEST(BlockingQueue, FifoWithNonBlockingAndBoundedTakes) {
    BlockingQueue<int> q;
    EXPECT_FALSE(q.try_take());
    EXPECT_FALSE(q.take_for(std::chrono::milliseconds(1)));
    q.put(1);
    q.put(2);
    EXPECT_EQ(q.try_take(), 1);
    EXPECT_EQ(q.take_for(std::chrono::milliseconds(1)), 2);
    EXPECT_TRUE(q.empty());
}

TEST(BlockingQueue, TimedTakeWakesForAnElementFromAnotherThread) {
    BlockingQueue<int> q;
    std::thread producer([&] { q.put(7); });
    EXPECT_EQ(q.take_for(std::chrono::seconds(30)), 7);
    producer.join();
}

TEST(ManualEvent, StaysSetUntilCleared) {
    ManualEvent e;
    EXPECT_FALSE(e.is_set());
    e.set();
    e.set();
    EXPECT_TRUE(e.is_set());
    e.clear();
    EXPECT_FALSE(e.is_set());
}
