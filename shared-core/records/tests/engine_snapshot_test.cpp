/*
 * Checks the exact JSON text of an engine snapshot, first empty and then with entries in its lists
 * and count maps. Whole strings are compared, so a change in key order, separators or null
 * handling fails the test.
 */
#include <quelt/records/engine_snapshot.hpp>

#include <gtest/gtest.h>

#include <string>

namespace quelt::core {
namespace {

std::string written(const EngineSnapshot& snapshot) {
  std::string out;
  serialize_engine_snapshot(out, snapshot);
  return out;
}

TEST(EngineSnapshot, EmptySnapshotHasAllFiveKeys) {
  EXPECT_EQ(written({}), R"({"channels":[],"messages":[],"online_users":[],"unread":{},"mentions":{}})");
}

TEST(EngineSnapshot, WritesListsAndCountsInOrder) {
  EngineSnapshot snapshot;
  snapshot.channels = {{"b", "w", "B", "public"}, {"a\"", "", "", "dm"}};
  Message message;
  message.channel_id = "b";
  message.author_id = "u";
  message.client_msg_id = "k";
  message.seq = 4;
  message.status = MessageStatus::sent;
  snapshot.messages = {message};
  snapshot.online_users = {"u1", "u2"};
  // Entered out of order but expected in byte order, where uppercase comes before lowercase: B,
  // a", b. The channels above keep the order they were given, b before a".
  snapshot.unread = {{"b", 2}, {"a\"", 1}, {"B", 9}};
  snapshot.mentions = {{"z", 1}, {"Z", 3}};
  // Text already in the string must stay in front, since the writer appends.
  std::string out = "prefix:";
  serialize_engine_snapshot(out, snapshot);
  EXPECT_EQ(out, R"(prefix:{"channels":[{"id":"b","workspace_id":"w","name":"B","kind":"public"},)"
                 R"({"id":"a\"","workspace_id":"","name":"","kind":"dm"}],)"
                 R"("messages":[{"id":null,"channel_id":"b","author_id":"u","client_msg_id":"k","seq":4,"body":"",)"
                 R"("status":"sent","created_at":null,"edited_at":null,"deleted_at":null,"reply_to":null,)"
                 R"("forwarded_from":null,"attachments":[],"sticker_id":null}],)"
                 R"("online_users":["u1","u2"],"unread":{"B":9,"a\"":1,"b":2},"mentions":{"Z":3,"z":1}})");
}

}  // namespace
}  // namespace quelt::core
