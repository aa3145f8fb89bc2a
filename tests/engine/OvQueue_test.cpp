/*
 * Exercises a queue that holds a fixed number of entries, each a number from 1 up to the size
 * given to Setup, handed out in rotation by NewItem. NewItem adds at the newest end and pushes out
 * the oldest entry when the queue is full, while Retire takes the oldest away and leaves the
 * numbering untouched. Each entry also carries an object pointer. The fixed cases cover filling,
 * emptying, pointers and calls made too early, and the last test compares long random runs with a
 * std::deque.
 */
#include "engine/runs/OvQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

// Reads the queue from oldest to newest. Places count from 1, so an empty queue skips the loop and
// gives an empty list.
std::vector<int32_t> entries(const OvQueue &queue)
{
    std::vector<int32_t> numbers;
    for (int32_t place = 1; place <= queue.Count(); ++place)
        numbers.push_back(queue.ItemNumber(place));
    return numbers;
}

TEST(OvQueueTest, NewQueueIsEmpty)
{
    OvQueue queue;
    queue.Setup(4);
    EXPECT_EQ(queue.Size(), 4);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Oldest(), 0);
    EXPECT_EQ(queue.Latest(), 0);
    EXPECT_EQ(queue.NextItem(), 1);
    EXPECT_EQ(queue.LatestObject(), nullptr);
    EXPECT_EQ(queue.OldestObject(), nullptr);
}

TEST(OvQueueTest, FillsInRotationAndDropsTheOldestWhenFull)
{
    OvQueue queue;
    queue.Setup(4);
    for (int32_t expected = 1; expected <= 4; ++expected)
        EXPECT_EQ(queue.NewItem(), expected);
    EXPECT_EQ(queue.Oldest(), 1);
    EXPECT_EQ(queue.ItemNumber(2), 2);
    EXPECT_EQ(queue.Latest(), 4);
    EXPECT_EQ(queue.NextItem(), 1);

    // The queue is full, so number 1 leaves as the oldest and returns as the newest: 1 2 3 4
    // becomes 2 3 4 1.
    EXPECT_EQ(queue.NewItem(), 1);
    EXPECT_EQ(entries(queue), (std::vector<int32_t> {2, 3, 4, 1}));
    EXPECT_EQ(queue.Count(), 4);
    EXPECT_EQ(queue.Oldest(), 2);
    // A queue that is never retired names as oldest the number NewItem hands out next.
    EXPECT_EQ(queue.NextItem(), queue.Oldest());
}

TEST(OvQueueTest, RetireRemovesTheOldest)
{
    OvQueue queue;
    queue.Setup(4);
    for (int i = 0; i < 4; ++i)
        queue.NewItem();
    queue.Retire();
    EXPECT_EQ(queue.Oldest(), 2);
    EXPECT_EQ(queue.Count(), 3);
    // The last number was 4, which equals the size, so the next wraps to 1. The retired entry made
    // room, so nothing is pushed out.
    EXPECT_EQ(queue.NewItem(), 1);
    EXPECT_EQ(queue.ItemNumber(3), 4);
    EXPECT_EQ(entries(queue), (std::vector<int32_t> {2, 3, 4, 1}));

    for (int i = 0; i < 4; ++i)
        queue.Retire();
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.Oldest(), 0);
    EXPECT_EQ(queue.Latest(), 0);
    EXPECT_EQ(queue.NewItem(), 2); // numbering goes on regardless of what was retired
}

TEST(OvQueueTest, ObjectsFollowTheirEntries)
{
    int a = 0;
    int b = 0;
    OvQueue queue;
    queue.Setup(3);
    queue.LatestObject(&a); // empty: ignored
    EXPECT_EQ(queue.LatestObject(), nullptr);

    queue.NewItem();
    queue.LatestObject(&a);
    queue.NewItem();
    // A new entry starts with a null object and does not inherit &a from the entry before it.
    EXPECT_EQ(queue.LatestObject(), nullptr);
    queue.LatestObject(&b);
    EXPECT_EQ(queue.OldestObject(), &a);
    EXPECT_EQ(queue.LatestObject(), &b);

    queue.Retire();
    EXPECT_EQ(queue.OldestObject(), &b);
    // One entry is left, which is both oldest and latest, so a pointer set through one end is seen
    // through the other.
    queue.OldestObject(&a);
    EXPECT_EQ(queue.LatestObject(), &a);
}

TEST(OvQueueTest, CallerErrorsDoNotReachOutsideTheSlots)
{
    OvQueue unset;
    EXPECT_EQ(unset.NewItem(), 0);
    EXPECT_EQ(unset.NextItem(), 0);
    EXPECT_EQ(unset.Oldest(), 0);
    EXPECT_EQ(unset.Latest(), 0);
    unset.Retire();
    EXPECT_EQ(unset.Count(), 0);

    OvQueue queue;
    queue.Setup(2);
    queue.Retire(); // empty
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.NewItem(), 1);
    // One entry is held, so place 2 gives 0 although it lies within the capacity of 2.
    for (int32_t place : {-1, 0, 2, 3, 100})
        EXPECT_EQ(queue.ItemNumber(place), 0) << "place " << place;

    // Set up again with fewer buffers: numbers stay within the new size.
    queue.NewItem(); // last number 2
    queue.Setup(1);
    EXPECT_EQ(queue.NewItem(), 1);
    EXPECT_EQ(queue.NewItem(), 1);
    EXPECT_EQ(queue.Count(), 1);
}

// Random additions and retirements against a plain double-ended queue of the same capacity.
TEST(OvQueueTest, MatchesABoundedFifo)
{
    // The fixed seed repeats the same sequence on each run, so a reported step can be reproduced.
    std::mt19937 random(7);
    for (int32_t size : {1, 2, 5, 32}) {
        OvQueue queue;
        queue.Setup(size);
        std::deque<int32_t> model;
        int32_t last = 0;
        for (int step = 0; step < 2000; ++step) {
            // About two steps in three add an entry, which keeps the queue mostly full and
            // exercises the drop of the oldest.
            if (random() % 3 != 0) {
                last = last == size ? 1 : last + 1;
                ASSERT_EQ(queue.NewItem(), last);
                model.push_back(last);
                if (static_cast<int32_t>(model.size()) > size)
                    model.pop_front();
            } else if (!model.empty()) {
                queue.Retire();
                model.pop_front();
            }
            ASSERT_EQ(entries(queue), std::vector<int32_t>(model.begin(), model.end()))
                << "size " << size << " step " << step;
            ASSERT_EQ(queue.Oldest(), model.empty() ? 0 : model.front());
        }
    }
}

} // namespace
