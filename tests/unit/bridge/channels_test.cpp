// Response channels on their own: who may collect, what they hold, and how
// a waiting collection is settled.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/state/channels.hpp"

namespace webshell {
namespace {

using nlohmann::json;

struct Collected {
  bool answered = false;
  Result<json> result = json(nullptr);
};

std::shared_ptr<Collected> fetch(ChannelStore& store, std::uint64_t id, std::string_view owner, bool wait = false) {
  auto c = std::make_shared<Collected>();
  store.fetch(id, owner, wait, [c](Result<json> r) {
    c->answered = true;
    c->result = std::move(r);
  });
  return c;
}

TEST(ChannelStore, NumbersAreRandomJavaScriptSafeAndOnlyTheOwningWebviewCollects) {
  auto store = std::make_shared<ChannelStore>();
  std::set<std::uint64_t> ids;
  for (int i = 0; i < 200; ++i) {
    auto ch = store->open("main");
    ASSERT_TRUE(ch) << ch.error().message;
    EXPECT_GT(ch->id(), 0u);
    EXPECT_LT(ch->id(), std::uint64_t{1} << 53);
    ids.insert(ch->id());
  }
  EXPECT_EQ(ids.size(), 200u);
  // Counted numbers would sit side by side; drawn ones leave nothing to count from.
  EXPECT_GT(std::abs(static_cast<double>(*ids.begin()) - static_cast<double>(*std::next(ids.begin()))), 1000.0);

  auto ch = store->open("main").value();
  EXPECT_EQ(ch.send(json{{"n", 1}}), ChannelSend::Queued);
  auto foreign = fetch(*store, ch.id(), "other");
  EXPECT_EQ(foreign->result.error().message, "Channel " + std::to_string(ch.id()) + " not found");
  auto own = fetch(*store, ch.id(), "main");
  EXPECT_EQ(own->result.value(), (json{{"items", {{{"n", 1}}}}, {"dropped", 0}, {"closed", false}}));
}

TEST(ChannelStore, AFullChannelCountsWhatItDropsAndAClosingItemAlwaysFits) {
  auto store = std::make_shared<ChannelStore>();
  auto ch = store->open("main").value();
  for (std::size_t i = 0; i < kMaxChannelItems; ++i) ASSERT_EQ(ch.send(json(i)), ChannelSend::Queued);
  EXPECT_EQ(ch.send(json("one too many")), ChannelSend::Dropped);
  EXPECT_EQ(ch.send(json("and another")), ChannelSend::Dropped);
  ch.close(json("the end"));
  EXPECT_EQ(ch.send(json("after the end")), ChannelSend::Closed);

  auto all = fetch(*store, ch.id(), "main")->result.value();
  EXPECT_EQ(all["items"].size(), kMaxChannelItems + 1);
  EXPECT_EQ(all["items"].back(), "the end");
  EXPECT_EQ(all["dropped"], 2);
  EXPECT_EQ(all["closed"], true);
  // Closed and collected: gone.
  EXPECT_FALSE(fetch(*store, ch.id(), "main")->result.ok());

  // The bound on bytes holds for a few large items too.
  auto big = store->open("main").value();
  int queued = 0;
  for (int i = 0; i < 20; ++i) queued += big.send(json(std::string(1 << 20, 'x'))) == ChannelSend::Queued;
  EXPECT_EQ(queued, 15);
  EXPECT_EQ(fetch(*store, big.id(), "main")->result.value()["dropped"], 5);
}

TEST(ChannelStore, AWaitingCollectionIsAnsweredByTheNextItemOrTheCloseAndReleasedWithItsWebview) {
  auto store = std::make_shared<ChannelStore>();
  auto ch = store->open("main").value();
  auto waiting = fetch(*store, ch.id(), "main", true);
  EXPECT_FALSE(waiting->answered);
  auto second = fetch(*store, ch.id(), "main", true);
  EXPECT_EQ(second->result.error().message, "Channel " + std::to_string(ch.id()) + " is being waited on already");
  ch.send(json("hello"));
  ASSERT_TRUE(waiting->answered);
  EXPECT_EQ(waiting->result.value()["items"], json({"hello"}));

  auto untilClosed = fetch(*store, ch.id(), "main", true);
  ch.close();
  ASSERT_TRUE(untilClosed->answered);
  EXPECT_EQ(untilClosed->result.value(), (json{{"items", json::array()}, {"dropped", 0}, {"closed", true}}));

  // A web view that goes takes its channels along; a waiting collection is
  // let go without an answer, for the platform to settle.
  auto other = store->open("second").value();
  auto kept = store->open("main").value();
  auto sentinel = std::make_shared<int>(0);
  std::weak_ptr<int> held = sentinel;
  store->fetch(other.id(), "second", true, [sentinel](Result<json>) { ADD_FAILURE() << "answered"; });
  sentinel.reset();
  EXPECT_FALSE(held.expired());
  store->dropOwner("second");
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(other.send(json(1)), ChannelSend::Closed);
  EXPECT_EQ(kept.send(json(1)), ChannelSend::Queued);
}

TEST(ChannelStore, AWebviewHoldsABoundedNumberOfChannels) {
  auto store = std::make_shared<ChannelStore>();
  for (std::size_t i = 0; i < kMaxChannelsPerWebview; ++i) ASSERT_TRUE(store->open("main"));
  auto refused = store->open("main");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "too many open channels for web view main (at most 256)");
  EXPECT_TRUE(store->open("second"));
}

TEST(ChannelStore, ItemsAreHeldAsTextOnceForTheWebviewAndAnsweredAsTheBridgeWritesThem) {
  auto store = std::make_shared<ChannelStore>();
  std::vector<ResponseChannel> channels;
  for (int i = 0; i < 8; ++i) channels.push_back(store->open("main").value());
  const ItemText shared = itemText(json{{"b", std::string(1000, 'x')}, {"a", 1}});
  for (const auto& ch : channels) ASSERT_EQ(store->send(ch.id(), shared), ChannelSend::Queued);
  EXPECT_EQ(store->heldBytes("main"), shared->size()) << "one text for eight channels";

  std::string answer;
  store->fetchText(channels[0].id(), "main", false, [&](Result<std::string> r) { answer = r.value(); });
  EXPECT_EQ(answer, R"({"closed":false,"dropped":0,"items":[{"a":1,"b":")" + std::string(1000, 'x') + R"("}]})");
  EXPECT_EQ(answer, (json{{"items", {json::parse(*shared)}}, {"dropped", 0}, {"closed", false}}).dump());
  EXPECT_EQ(store->heldBytes("main"), shared->size()) << "seven channels still hold it";
  for (std::size_t i = 1; i < channels.size(); ++i) store->fetch(channels[i].id(), "main", false, [](Result<json>) {});
  EXPECT_EQ(store->heldBytes("main"), 0u);

  // Different texts across the web view's channels: together within its bound.
  const json big = json(std::string(1000000, 'y'));
  std::size_t queued = 0;
  for (int round = 0; round < 8; ++round) {
    for (const auto& ch : channels) queued += ch.send(big) == ChannelSend::Queued ? 1 : 0;
  }
  EXPECT_EQ(queued, kMaxWebviewChannelBytes / (big.dump().size()));
  EXPECT_LE(store->heldBytes("main"), kMaxWebviewChannelBytes);
  auto dropped = fetch(*store, channels[7].id(), "main")->result.value();
  EXPECT_GT(dropped["dropped"], 0) << "counted where it did not fit";
  EXPECT_EQ(store->open("second").value().send(big), ChannelSend::Queued) << "another web view has its own bound";
}

TEST(ChannelStore, ADiscardedChannelIsFreedAtOnceAndAWaitingCollectionIsToldItClosed) {
  auto store = std::make_shared<ChannelStore>();
  for (int i = 0; i < 400; ++i) {
    auto ch = store->open("main");
    ASSERT_TRUE(ch) << i << ": " << ch.error().message;
    ch->send(json(i));
    ASSERT_TRUE(store->discardOwned(ch->id(), "main"));
  }
  EXPECT_EQ(store->openCount("main"), 0u);
  EXPECT_EQ(store->heldBytes("main"), 0u);

  auto ch = store->open("main").value();
  EXPECT_FALSE(store->discardOwned(ch.id(), "second")) << "only its own web view ends it";
  auto waiting = fetch(*store, ch.id(), "main", true);
  ASSERT_TRUE(store->discardOwned(ch.id(), "main"));
  ASSERT_TRUE(waiting->answered);
  EXPECT_EQ(waiting->result.value(), (json{{"items", json::array()}, {"dropped", 0}, {"closed", true}}));
  EXPECT_EQ(fetch(*store, ch.id(), "main")->result.error().message,
            "Channel " + std::to_string(ch.id()) + " not found");
  EXPECT_EQ(ch.send(json(1)), ChannelSend::Closed);

  // A new page: every channel of the web view ends, each waiter is told.
  auto a = store->open("main").value();
  auto b = store->open("main").value();
  auto other = store->open("second").value();
  auto waitA = fetch(*store, a.id(), "main", true);
  b.send(json("unread"));
  store->discardAll("main");
  EXPECT_EQ(waitA->result.value()["closed"], true);
  EXPECT_EQ(b.send(json(1)), ChannelSend::Closed);
  EXPECT_EQ(store->openCount("main"), 0u);
  EXPECT_EQ(other.send(json(1)), ChannelSend::Queued);
}

}  // namespace
}  // namespace webshell
