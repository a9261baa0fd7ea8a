// The engine-state documents built from session data, their size limits and the
// cached fault envelope.

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qvostrel/diagnostics/state_document.hpp"

namespace state_document_test {
namespace {

using namespace qvostrel;
using json = nlohmann::json;

TEST(OfflineDocument, BeforeAnyStart) {
    // Apart from the scale, the status keeps its default values, which is the state before a
    // session has run.
    SharedStatus shared;
    shared.data.render_scale = 1.5f;
    LogRing ring;
    // Level 1 is a warning: it raises the warnings count to 1 and appears as WARN in the recent
    // logs checked below.
    log_sink_record_line(ring, 1, "ostrel::assets", "a warning");
    // The status asks for fault_cached, but no fault is stored or passed, so the document reports
    // offline instead. Key order is checked on the raw text because parsing would sort the keys
    // and hide a wrong order.
    const std::string text = build_offline_state_document(shared, ring, "fault_cached", std::nullopt);
    // Compact text, keys in ascending byte order.
    EXPECT_EQ(text.rfind(R"({"abiVersion":1,"capture":{"safepoint":"cached","status":"offline",)", 0), 0u) << text;
    const json doc = json::parse(text);
    EXPECT_EQ(doc["schema"], "tolvane.engine_state.v1");
    EXPECT_EQ(doc["execution"]["phase"], "halted");
    EXPECT_EQ(doc["media"]["renderer"], "unknown");
    EXPECT_TRUE(doc["engineVariant"].is_null());
    EXPECT_TRUE(doc["io"]["compatibilityProfile"].is_null());
    EXPECT_TRUE(doc["execution"]["activeScript"].is_null());
    EXPECT_TRUE(doc["execution"]["activeLabel"].is_null());
    EXPECT_EQ(doc["engineSpecific"]["language"], "");
    EXPECT_EQ(doc["engineSpecific"]["backingScale"], 1.5);
    EXPECT_EQ(doc["engineSpecific"]["warnings"], 1);
    EXPECT_EQ(doc["engineSpecific"]["redacted"], true);
    // The section has to be absent, not null. It is tested with contains because reading a missing
    // key from a const document is not allowed.
    EXPECT_FALSE(doc["engineSpecific"].contains("game"));
    EXPECT_EQ(doc["faultContext"]["recentLogs"], json::array({"[WARN ostrel::assets] a warning"}));
    EXPECT_TRUE(doc["faultContext"]["lastErrorCode"].is_null());
    EXPECT_EQ(doc["capture"]["truncated"], false);
}

TEST(OfflineDocument, PhaseAndStatusRules) {
    struct Case {
        uint32_t running, paused;
        std::optional<std::string> stored_fault, fault_arg;
        const char* status;
        const char* phase;
        const char* capture;
    };
    // A fault wins over the running and paused flags, whether it is stored or passed in. Paused
    // counts only while running, so 0 and 1 give halted. An empty message is still a fault:
    // presence decides, not length.
    const Case cases[] = {
        {1, 0, std::nullopt, std::nullopt, "offline", "running", "offline"},
        {1, 1, std::nullopt, std::nullopt, "x", "paused", "x"},
        {0, 1, std::nullopt, std::nullopt, "x", "halted", "x"},
        {1, 0, std::string("stored"), std::nullopt, "fault_cached", "faulted", "fault_cached"},
        {1, 0, std::nullopt, std::string(""), "fault_cached", "faulted", "fault_cached"},
        {1, 0, std::nullopt, std::string("at /home/u/x.bin"), "timed_out_engine_hung", "faulted",
         "timed_out_engine_hung"},
    };
    for (const Case& c : cases) {
        SharedStatus shared;
        shared.data.stats.running = c.running;
        shared.data.stats.paused = c.paused;
        shared.data.fault_message = c.stored_fault;
        LogRing ring;
        // The view passed as the fault points into the string held by the row, which outlives the
        // call.
        const json doc = json::parse(build_offline_state_document(
            shared, ring, c.status, c.fault_arg ? std::optional<std::string_view>(*c.fault_arg) : std::nullopt));
        EXPECT_EQ(doc["execution"]["phase"], c.phase) << c.status;
        EXPECT_EQ(doc["capture"]["status"], c.capture) << c.status;
        // No row sets both sources, so this picks the one message that is present, if there is
        // one.
        const auto fault = c.fault_arg ? c.fault_arg : c.stored_fault;
        if (fault) {
            EXPECT_EQ(doc["faultContext"]["lastErrorCode"], -1);
            // The message goes through path redaction on its way into the document, so the
            // directory is gone while the file name stays.
            EXPECT_EQ(doc["faultContext"]["lastErrorMessage"], *fault == "at /home/u/x.bin" ? "at <path>/x.bin" : *fault);
        }
    }
    // NaN has no JSON number, so the scale has to come out as null and the document must still
    // parse.
    SharedStatus nan_scale;
    nan_scale.data.render_scale = std::numeric_limits<float>::quiet_NaN();
    LogRing ring;
    EXPECT_TRUE(json::parse(build_offline_state_document(nan_scale, ring, "x", std::nullopt))["engineSpecific"]["backingScale"].is_null());
}

// Builds a document whose sections grow separately, so a test can decide which one pushes it over
// the limit. A 100-character entry takes about 103 bytes with quotes and comma, so 700 of them
// give some 72,100 bytes, more than the 65,536 of the first limit.
json big_document(size_t history, size_t layers, size_t ops, size_t logs, size_t numbers, size_t pad) {
    json doc = {{"capture", {{"truncated", false}}}};
    json game = {{"execution", {{"cmdHistory", json::array()}}}, {"media", {{"layers", json::array()}}}};
    for (size_t i = 0; i < history; ++i) game["execution"]["cmdHistory"].push_back(std::string(100, 'h'));
    for (size_t i = 0; i < layers; ++i) game["media"]["layers"].push_back(i);
    doc["engineSpecific"] = {{"game", game}, {"ui", {{"pad", std::string(pad, 'u')}}}};
    doc["execution"]["recentOps"] = json::array();
    for (size_t i = 0; i < ops; ++i) doc["execution"]["recentOps"].push_back(std::string(100, char('a' + i % 26)));
    doc["faultContext"]["recentLogs"] = json::array();
    for (size_t i = 0; i < logs; ++i) doc["faultContext"]["recentLogs"].push_back(i);
    doc["data"]["sampleNumbers"] = json::object();
    // Starting at 100 keeps the keys at three digits for the counts used here, so their byte order
    // is also their numeric order.
    for (size_t i = 0; i < numbers; ++i) doc["data"]["sampleNumbers"]["k" + std::to_string(100 + i)] = i;
    return doc;
}

TEST(StateDocumentLimits, CutsInSteps) {
    // Exactly at the first limit: unchanged.
    json small = {{"capture", {{"truncated", false}}}, {"x", ""}};
    // With x empty this is the size of everything else. Each added character is one byte in the
    // output, so the padding lands on exactly 65536.
    const size_t base = write_state_json(small)->size();
    small["x"] = std::string(65536 - base, 'x');
    ASSERT_EQ(write_state_json(small)->size(), 65536u);
    // The limiter changes its argument in place, so it works on a copy and the original remains
    // for comparison.
    json copy = small;
    limit_state_document_size(copy);
    EXPECT_EQ(copy, small);

    // First step is enough: history emptied, layers cut to 16.
    json doc = big_document(700, 40, 4, 4, 4, 0);
    limit_state_document_size(doc);
    EXPECT_EQ(doc["capture"]["truncated"], true);
    EXPECT_TRUE(doc["engineSpecific"]["game"]["execution"]["cmdHistory"].empty());
    EXPECT_EQ(doc["engineSpecific"]["game"]["media"]["layers"].size(), 16u);
    EXPECT_EQ(doc["execution"]["recentOps"].size(), 4u);

    // Second step: the last 16 ops and logs, the 16 greatest numbers.
    doc = big_document(0, 0, 700, 40, 30, 0);
    limit_state_document_size(doc);
    ASSERT_EQ(doc["execution"]["recentOps"].size(), 16u);
    // The last op has index 699, and 699 % 26 is 23, the letter x. Finding it in the last slot
    // shows that the newest entries are kept, in order.
    EXPECT_EQ(doc["execution"]["recentOps"][15], std::string(100, char('a' + 699 % 26)));
    // The logs hold 0 to 39, so the last 16 begin at 24.
    EXPECT_EQ(doc["faultContext"]["recentLogs"].front(), 24);
    EXPECT_EQ(doc["data"]["sampleNumbers"].size(), 16u);
    // The keys run from k100 to k129. The 16 greatest are k114 to k129, which makes k113 the first
    // one dropped.
    EXPECT_TRUE(doc["data"]["sampleNumbers"].contains("k129"));
    EXPECT_FALSE(doc["data"]["sampleNumbers"].contains("k113"));
    EXPECT_TRUE(doc["engineSpecific"].contains("game"));

    // Third step: the game and UI sections leave, ops and logs are emptied.
    doc = big_document(0, 0, 20, 20, 0, 300000);
    limit_state_document_size(doc);
    EXPECT_FALSE(doc["engineSpecific"].contains("game"));
    EXPECT_FALSE(doc["engineSpecific"].contains("ui"));
    EXPECT_TRUE(doc["execution"]["recentOps"].empty());
    EXPECT_TRUE(doc["faultContext"]["recentLogs"].empty());
}

TEST(FaultEnvelope, ServesOrRefreshesTheCachedDocument) {
    SharedStatus shared;
    LogRing ring;
    log_sink_record_line(ring, 2, "qvostrel", "line one");
    // Nothing cached: the offline form.
    json doc = json::parse(build_state_capture_envelope(shared, ring, "timed_out_engine_hung", true));
    EXPECT_EQ(doc["capture"]["status"], "timed_out_engine_hung");
    EXPECT_EQ(doc["capture"]["safepoint"], "cached");
    // Without a stored fault the fault_cached status falls back to offline here too.
    EXPECT_EQ(json::parse(build_state_capture_envelope(shared, ring, "fault_cached", false))["capture"]["status"],
              "offline");

    // Without a refresh the stored text comes back byte for byte. With one, the capture and
    // faultContext objects are created when missing and filled from the arguments and the log
    // ring.
    shared.data.fault_document = "{}";
    EXPECT_EQ(build_state_capture_envelope(shared, ring, "fault_cached", false), "{}");
    EXPECT_EQ(build_state_capture_envelope(shared, ring, "timed_out_engine_hung", true),
              R"({"capture":{"safepoint":"cached","status":"timed_out_engine_hung"},"faultContext":{"recentLogs":["[ERROR qvostrel] line one"]}})");
    // Text that does not parse cannot be patched, so it is handed on unchanged even when a refresh
    // is asked for.
    shared.data.fault_document = "not json";
    EXPECT_EQ(build_state_capture_envelope(shared, ring, "timed_out_engine_hung", true), "not json");

    const std::string stored =
        R"({"capture":{"safepoint":"fault_handler","status":"fault_cached","timestampMs":5},"execution":{"phase":"faulted"}})";
    shared.data.fault_document = stored;
    EXPECT_EQ(build_state_capture_envelope(shared, ring, "fault_cached", false), stored);
    // The refresh merges into the stored document: the safepoint changes from fault_handler to
    // cached and the recent logs are added, while the old timestamp and the faulted phase stay.
    doc = json::parse(build_state_capture_envelope(shared, ring, "timed_out_engine_hung", true));
    EXPECT_EQ(doc["capture"]["timestampMs"], 5);
    EXPECT_EQ(doc["capture"]["safepoint"], "cached");
    EXPECT_EQ(doc["execution"]["phase"], "faulted");
    EXPECT_EQ(doc["faultContext"]["recentLogs"].size(), 1u);
}

}  // namespace
}  // namespace state_document_test
