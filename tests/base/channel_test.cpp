#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "blocked_thread.hpp"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

using test::this_thread_id;
using test::wait_until_blocked;

// Runs `body` on a new thread and waits until it blocks.
template <typename Body>
std::thread start_blocked(Body body) {
    std::atomic<pid_t> tid{0};
    std::thread t([&tid, body = std::move(body)]() mutable {
        tid = this_thread_id();
        body();
    });
    while (tid.load() == 0) std::this_thread::yield();
    EXPECT_TRUE(wait_until_blocked(tid.load())) << "the thread never blocked";
    return t;
}

TEST(Channel, DeliversInOrderAndDrainsBeforeDisconnecting) {
    auto [tx, rx] = make_channel<int>(0);
    Sender<int> tx2 = tx;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(tx.try_send(i), SendStatus::Ok);  // unbounded
    EXPECT_EQ(tx2.send(100), SendStatus::Ok);
    { auto gone = std::move(tx); }
    tx2 = Sender<int>();  // the last sender goes by assignment
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(rx.recv(), i);
    EXPECT_EQ(rx.recv(), std::nullopt);
    RecvStatus st = RecvStatus::Ok;
    EXPECT_EQ(rx.try_recv(&st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Disconnected);
    EXPECT_EQ(rx.recv_timeout(1s, &st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Disconnected);
}

TEST(Channel, BoundedChannelRefusesOrBlocksWhenFull) {
    auto [tx, rx] = make_channel<int>(2);
    EXPECT_EQ(tx.try_send(1), SendStatus::Ok);
    EXPECT_EQ(tx.try_send(2), SendStatus::Ok);
    EXPECT_EQ(tx.try_send(3), SendStatus::Full);

    std::atomic<bool> sent{false};
    std::thread blocked = start_blocked([&, tx = tx] mutable {
        EXPECT_EQ(tx.send(4), SendStatus::Ok);
        sent = true;
    });
    EXPECT_FALSE(sent.load());  // waiting for room
    EXPECT_EQ(rx.recv(), 1);
    blocked.join();
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(rx.recv(), 2);
    EXPECT_EQ(rx.recv(), 4);
}

TEST(Channel, ReceiverGoneDisconnectsSenders) {
    auto [tx, rx] = make_channel<int>(1);
    EXPECT_TRUE(tx.connected());
    EXPECT_EQ(tx.send(1), SendStatus::Ok);
    std::thread blocked = start_blocked([&, tx = tx] mutable { EXPECT_EQ(tx.send(2), SendStatus::Disconnected); });
    { auto gone = std::move(rx); }  // wakes the blocked sender
    blocked.join();
    EXPECT_FALSE(tx.connected());
    EXPECT_EQ(tx.send(3), SendStatus::Disconnected);
    EXPECT_EQ(tx.try_send(3), SendStatus::Disconnected);
    Sender<int> none;
    EXPECT_EQ(none.send(1), SendStatus::Disconnected);
    EXPECT_FALSE(none.connected());
}

// A sender waiting for room is released by its stop, within a bound, with Full and its
// value not sent; a stop asked before the send ends it at once, and one that comes when
// there is room does not keep the value out. The stop's wake-up is withdrawn when the
// send returns: a stop requested after the channel is gone touches nothing of it.
TEST(Channel, AStopReleasesASenderWaitingForRoom) {
    auto [tx, rx] = make_channel<int>(1);
    ASSERT_EQ(tx.send(1), SendStatus::Ok);
    std::stop_source stop;
    std::atomic<bool> returned{false};
    SendStatus status = SendStatus::Ok;
    std::thread blocked = start_blocked([&, tx = tx] mutable {
        status = tx.send(2, stop.get_token());
        returned = true;
    });
    EXPECT_FALSE(returned.load()) << "the send waits for room";
    stop.request_stop();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!returned.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (!returned.load()) {
        ADD_FAILURE() << "the stop did not release the sender within 10 s";
        { auto gone = std::move(rx); }  // releases it, so that the test ends
        blocked.join();
        return;
    }
    blocked.join();
    EXPECT_EQ(status, SendStatus::Full);
    EXPECT_EQ(rx.try_recv(), 1);
    RecvStatus st = RecvStatus::Ok;
    EXPECT_EQ(rx.try_recv(&st), std::nullopt) << "the stopped value was not sent";
    EXPECT_EQ(st, RecvStatus::Empty);

    EXPECT_EQ(tx.send(3, stop.get_token()), SendStatus::Ok) << "a stop does not refuse a value there is room for";
    EXPECT_EQ(tx.send(4, stop.get_token()), SendStatus::Full) << "a stop asked before the send ends it at once";
    EXPECT_EQ(rx.try_recv(), 3);
    EXPECT_EQ(rx.try_recv(&st), std::nullopt);

    std::stop_source later;
    {
        auto [tx2, rx2] = make_channel<int>(1);
        EXPECT_EQ(tx2.send(5, later.get_token()), SendStatus::Ok);
        { auto gone = std::move(rx2); }
        EXPECT_EQ(tx2.send(6, later.get_token()), SendStatus::Disconnected);
    }
    later.request_stop();  // the channel is freed: under the address sanitizer a wake-up left behind is a fault
}

TEST(Channel, BlockedReceiverWakesWhenTheLastSenderGoes) {
    auto [tx, rx] = make_channel<int>(4);
    std::optional<int> got = 7;
    std::thread waiter = start_blocked([&] { got = rx.recv(); });
    { auto gone = std::move(tx); }
    waiter.join();
    EXPECT_EQ(got, std::nullopt);
    Receiver<int> none;
    EXPECT_EQ(none.recv(), std::nullopt);
}

// An unbounded channel's ring grows while its values wrap around the end of its slots
// and still hands them over in order; values dropped with the receiver are destroyed.
TEST(Channel, AnUnboundedChannelKeepsTheOrderAsItGrows) {
    auto [tx, rx] = make_channel<std::unique_ptr<int>>(0);
    int next_sent = 0, next_received = 0;
    const auto send = [&](int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(tx.try_send(std::make_unique<int>(next_sent++)), SendStatus::Ok);
    };
    const auto receive = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto v = rx.try_recv();
            ASSERT_TRUE(v && *v) << "value " << next_received;
            ASSERT_EQ(**v, next_received++);
        }
    };
    // {sent, received} rounds: the front moves on, then more than the slots hold arrive.
    const std::pair<int, int> rounds[] = {{6, 5}, {7, 3}, {20, 10}, {1, 1}, {40, 50}, {3, 2}, {0, 6}};
    for (const auto& [sent, received] : rounds) {
        send(sent);
        receive(received);
    }
    RecvStatus st = RecvStatus::Ok;
    EXPECT_EQ(rx.try_recv(&st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Empty);
    auto watched = std::make_shared<int>(7);
    auto [shared_tx, shared_rx] = make_channel<std::shared_ptr<int>>(0);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(shared_tx.try_send(watched), SendStatus::Ok);
    EXPECT_EQ(watched.use_count(), 11);
    { auto gone = std::move(shared_rx); }
    EXPECT_EQ(watched.use_count(), 1) << "the receiver's end drops what it did not take";
}

TEST(Channel, ReceiverSurvivesMoveAssignmentToItself) {
    auto [tx, rx] = make_channel<int>(0);
    Receiver<int>& same = rx;
    rx = std::move(same);
    EXPECT_TRUE(tx.connected());
    EXPECT_EQ(tx.try_send(5), SendStatus::Ok);
    EXPECT_EQ(rx.try_recv(), 5);
}

TEST(Channel, TimedAndNonBlockingReceive) {
    auto [tx, rx] = make_channel<int>(4);
    RecvStatus st = RecvStatus::Ok;
    EXPECT_EQ(rx.try_recv(&st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Empty);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rx.recv_timeout(30ms, &st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    // The value comes while the receiver sleeps in its timed wait.
    std::thread late([&, tx = tx, receiver = this_thread_id()] mutable {
        EXPECT_TRUE(wait_until_blocked(receiver));
        tx.send(5);
    });
    EXPECT_EQ(rx.recv_timeout(10s, &st), 5);
    EXPECT_EQ(st, RecvStatus::Ok);
    late.join();
    tx.send(6);
    EXPECT_EQ(rx.try_recv(&st), 6);
    EXPECT_EQ(st, RecvStatus::Ok);
}

TEST(Channel, ManyProducersLoseNothing) {
    constexpr int kProducers = 4;
    constexpr int kEach = 2000;
    auto [tx, rx] = make_channel<std::pair<int, int>>(3);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([p, tx = tx] mutable {
            for (int i = 0; i < kEach; ++i) {
                if (i % 2 == 0) {
                    EXPECT_EQ(tx.send({p, i}), SendStatus::Ok);
                } else {
                    while (tx.try_send({p, i}) == SendStatus::Full) std::this_thread::yield();
                }
            }
        });
    }
    { auto gone = std::move(tx); }
    std::vector<int> next(kProducers, 0);
    int total = 0;
    while (auto v = rx.recv()) {
        EXPECT_EQ(v->second, next[v->first]) << "producer " << v->first;  // per-producer order
        next[v->first] = v->second + 1;
        ++total;
    }
    for (auto& t : producers) t.join();
    EXPECT_EQ(total, kProducers * kEach);
}

TEST(Channel, BoundedRingKeepsOrderAcrossManyWraps) {
    auto [tx, rx] = make_channel<std::unique_ptr<int>>(3);
    int next_in = 0, next_out = 0;
    for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < 1 + round % 3; ++k) ASSERT_EQ(tx.try_send(std::make_unique<int>(next_in++)), SendStatus::Ok);
        while (auto v = rx.try_recv()) EXPECT_EQ(**v, next_out++);
    }
    EXPECT_EQ(next_out, next_in);
    // The receiver going disconnects the senders, queued values or not.
    ASSERT_EQ(tx.try_send(std::make_unique<int>(1)), SendStatus::Ok);
    { auto gone = std::move(rx); }
    EXPECT_EQ(tx.try_send(std::make_unique<int>(2)), SendStatus::Disconnected);
}

TEST(ReplySlot, EachArmingAnswersItsOwnRequestOnly) {
    ReplySlot<int> slot;
    auto [tx1, rx1] = slot.arm();
    RecvStatus st = RecvStatus::Ok;
    EXPECT_EQ(rx1.wait_for(1ms, &st), std::nullopt);  // the waiter gives up on the first request
    EXPECT_EQ(st, RecvStatus::Timeout);
    { auto gone = std::move(rx1); }

    auto [tx2, rx2] = slot.arm();
    EXPECT_FALSE(tx1.connected());
    EXPECT_FALSE(tx1.send(1));  // the late answer to the first request is refused
    EXPECT_TRUE(tx2.connected());
    std::thread answer([tx = std::move(tx2)] mutable { EXPECT_TRUE(tx.send(2)); });
    EXPECT_EQ(rx2.wait_for(10s, &st), 2);
    EXPECT_EQ(st, RecvStatus::Ok);
    answer.join();

    // A dropped sender of the current arming wakes its waiter; a stale one does not.
    auto [tx3, rx3] = slot.arm();
    auto [tx4, rx4] = slot.arm();
    { auto stale = std::move(tx3); }
    EXPECT_EQ(rx4.wait_for(5ms, &st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Timeout);
    { auto gone = std::move(tx4); }
    EXPECT_EQ(rx4.wait_for(10s, &st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Disconnected);
}

TEST(Reply, DeliversOnceAndCarriesMoveOnlyValues) {
    auto [tx, rx] = make_reply<std::unique_ptr<int>>();
    EXPECT_TRUE(tx.connected());
    std::thread answer([tx = std::move(tx)] mutable {
        EXPECT_TRUE(tx.send(std::make_unique<int>(9)));
        EXPECT_FALSE(tx.send(std::make_unique<int>(10)));  // only once
    });
    auto v = rx.wait();
    answer.join();
    ASSERT_TRUE(v.has_value() && *v);
    EXPECT_EQ(**v, 9);
}

TEST(Reply, DroppedSenderGivesNullopt) {
    auto [tx, rx] = make_reply<int>();
    std::optional<int> got = 1;
    std::thread waiter = start_blocked([&] { got = rx.wait(); });
    { auto gone = std::move(tx); }
    waiter.join();
    EXPECT_EQ(got, std::nullopt);

    auto [tx2, rx2] = make_reply<int>();
    RecvStatus st = RecvStatus::Ok;
    EXPECT_EQ(rx2.wait_for(10ms, &st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Timeout);
    tx2 = ReplySender<int>();  // replacing the sender drops it unfulfilled
    EXPECT_EQ(rx2.wait_for(10s, &st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Disconnected);
}

TEST(Reply, TimedWaitThenLateReply) {
    auto [tx, rx] = make_reply<int>();
    RecvStatus st = RecvStatus::Ok;
    EXPECT_EQ(rx.wait_for(5ms, &st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Timeout);
    EXPECT_TRUE(tx.send(3));
    EXPECT_EQ(rx.wait_for(0ms, &st), 3);
    EXPECT_EQ(st, RecvStatus::Ok);
}

TEST(Reply, SendFailsWhenTheReceiverIsGone) {
    auto [tx, rx] = make_reply<int>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.connected());
    EXPECT_FALSE(tx.send(1));
}

TEST(Reply, ReplyInsideAnUnreadRequestIsDroppedWithTheReceiver) {
    // A request queued for a worker that ends must not leave its caller waiting.
    auto [tx, rx] = make_channel<ReplySender<int>>(4);
    auto [reply_tx, reply_rx] = make_reply<int>();
    ASSERT_EQ(tx.send(std::move(reply_tx)), SendStatus::Ok);
    std::thread worker([rx = std::move(rx)] mutable { auto gone = std::move(rx); });
    worker.join();
    RecvStatus st = RecvStatus::Ok;
    EXPECT_EQ(reply_rx.wait_for(10s, &st), std::nullopt);
    EXPECT_EQ(st, RecvStatus::Disconnected);
}

// Waits that poll before they sleep. The answer comes before the wait, at once (while
// the waiter most likely polls) or after the poll is over (while it sleeps); the plain
// and the timed wait must take it each time, whether the last wait was short (the end
// polls) or long (it sleeps at once).
enum class Arrival { BeforeTheWait, DuringThePoll, AfterThePoll };
constexpr Arrival kArrivals[] = {Arrival::BeforeTheWait, Arrival::DuringThePoll, Arrival::AfterThePoll,
                                 Arrival::DuringThePoll, Arrival::AfterThePoll, Arrival::BeforeTheWait};

// Runs `act` on another thread as `when` says, while the caller runs `wait`.
template <typename Act, typename Wait>
void answer_while_waiting(Arrival when, Act act, Wait wait) {
    if (when == Arrival::BeforeTheWait) {
        act();
        wait();
        return;
    }
    std::atomic<bool> waiting{false};
    std::thread other([&, waiter = this_thread_id()] {
        while (!waiting.load()) std::this_thread::yield();
        if (when == Arrival::AfterThePoll) {
            EXPECT_TRUE(wait_until_blocked(waiter));
        }
        act();
    });
    waiting = true;
    wait();
    other.join();
}

TEST(SpinningWait, TakesAnAnswerThatComesBeforeDuringOrAfterThePoll) {
    for (bool timed : {false, true}) {
        ReplySlot<std::unique_ptr<int>> slot(kMaxSpin);
        auto [ctx, crx] = make_channel<int>(4, kMaxSpin);
        int n = 0;
        for (Arrival when : kArrivals) {
            SCOPED_TRACE(::testing::Message() << "answer " << n << (timed ? ", timed" : ", plain"));
            auto [tx, rx] = slot.arm();
            std::optional<std::unique_ptr<int>> got;
            RecvStatus st = RecvStatus::Empty;
            answer_while_waiting(
                when, [&, tx = &tx] { EXPECT_TRUE(tx->send(std::make_unique<int>(n))); },
                [&] { got = timed ? rx.wait_for(10s, &st) : rx.wait(); });
            ASSERT_TRUE(got && *got);
            EXPECT_EQ(**got, n);
            if (timed) {
                EXPECT_EQ(st, RecvStatus::Ok);
            }

            std::optional<int> value;
            answer_while_waiting(
                when, [&, ctx = &ctx] { EXPECT_EQ(ctx->try_send(n), SendStatus::Ok); },
                [&] { value = timed ? crx.recv_timeout(10s, &st) : crx.recv(); });
            EXPECT_EQ(value, n);
            if (timed) {
                EXPECT_EQ(st, RecvStatus::Ok);
            }
            ++n;
        }
    }
}

TEST(SpinningWait, ADroppedSenderEndsTheWaitDuringOrAfterThePoll) {
    for (Arrival when : {Arrival::DuringThePoll, Arrival::AfterThePoll}) {
        SCOPED_TRACE(::testing::Message() << "arrival " << int(when));
        ReplySlot<int> slot(kMaxSpin);
        auto [tx, rx] = slot.arm();
        std::optional<ReplySender<int>> sender(std::move(tx));
        RecvStatus st = RecvStatus::Empty;
        std::optional<int> got = 1;
        answer_while_waiting(when, [&] { sender.reset(); }, [&] { got = rx.wait_for(10s, &st); });
        EXPECT_EQ(got, std::nullopt);
        EXPECT_EQ(st, RecvStatus::Disconnected);

        auto [ctx, crx] = make_channel<int>(4, kMaxSpin);
        std::optional<Sender<int>> last(std::move(ctx));
        std::optional<int> value = 1;
        answer_while_waiting(when, [&] { last.reset(); }, [&] { value = crx.recv(); });
        EXPECT_EQ(value, std::nullopt);
    }
}

TEST(SpinningWait, KeepsItsWholeDeadlineWhetherShorterOrLongerThanThePoll) {
    // A poll longer than the longest allowed is cut to it; either way no answer means a
    // timeout, never before the deadline.
    for (auto spin : {std::chrono::nanoseconds(kMaxSpin), std::chrono::nanoseconds(10s)}) {
        for (auto timeout : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(40us), std::chrono::nanoseconds(20ms)}) {
            SCOPED_TRACE(::testing::Message() << "spin " << spin.count() << " ns, timeout " << timeout.count() << " ns");
            ReplySlot<int> slot(spin);
            auto [tx, rx] = slot.arm();
            RecvStatus st = RecvStatus::Ok;
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(rx.wait_for(timeout, &st), std::nullopt);
            EXPECT_EQ(st, RecvStatus::Timeout);
            EXPECT_GE(std::chrono::steady_clock::now() - start, timeout);

            auto [ctx, crx] = make_channel<int>(4, spin);
            st = RecvStatus::Ok;
            start = std::chrono::steady_clock::now();
            EXPECT_EQ(crx.recv_timeout(timeout, &st), std::nullopt);
            EXPECT_EQ(st, RecvStatus::Timeout);
            EXPECT_GE(std::chrono::steady_clock::now() - start, timeout);
        }
    }
}

}  // namespace
}  // namespace ostrel
