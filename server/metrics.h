// What the service counts for a monitoring system, and GET /metrics (the
// Prometheus text format) and GET /healthz that show it, beside the FHIR
// interface. Every count is an atomic, added to without a lock by the
// threads that answer.
#ifndef VELTORIX_SERVER_METRICS_H
#define VELTORIX_SERVER_METRICS_H

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/edition.h"
#include "server/http_server.h"

namespace veltorix_fhir {

// What a request asks, as the metrics name it.
enum class Metered : std::uint8_t {
    kMetadata,
    kRead,
    kSearch,
    kLookup,
    kValidateCode,
    kExpand,
    kMetrics,
    kHealth,
    kOther,
    kCount
};
Metered metered_of(std::string_view target);
const char* metered_name(Metered operation);

class Metrics {
public:
    // The statuses counted one by one: 0 for a request not answered ("none",
    // timed out or its connection closed), -1 for any other ("other").
    static constexpr std::array<int, 15> kStatuses = {200, 400, 404, 405, 406, 408, 413, 414,
                                                      415, 422, 431, 500, 503, 0, -1};
    // The latency histogram's upper bounds, in microseconds.
    static constexpr std::array<long long, 12> kBuckets = {
        250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 1000000, 5000000};

    void request_done(std::string_view target, int status, long long micros);
    void connection_opened();
    void connection_closed();
    // An edition put in place (`taken`) or refused, at start or by a reload.
    void edition_attempt(bool taken);

    // The text of GET /metrics, with the edition in place.
    std::string text(const Edition* edition) const;

private:
    static constexpr std::size_t kOperations = static_cast<std::size_t>(Metered::kCount);
    struct PerOperation {
        std::array<std::atomic<std::uint64_t>, kStatuses.size()> by_status{};
        std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{};
        std::atomic<std::uint64_t> micros{0};
    };
    // The request counts in shards, each thread adding to its own (threads
    // taken in turn), so that threads answering at once do not contend for
    // the same cache lines; a scrape adds the shards up.
    static constexpr std::size_t kShards = 16;
    struct alignas(64) Shard {
        std::array<PerOperation, kOperations> operations{};
    };
    Shard& shard();
    std::uint64_t status_count(std::size_t operation, std::size_t status) const;
    std::uint64_t bucket_count(std::size_t operation, std::size_t bucket) const;
    std::uint64_t micros_sum(std::size_t operation) const;

    std::array<Shard, kShards> shards_{};
    std::atomic<unsigned> next_shard_{0};
    std::atomic<std::int64_t> open_connections_{0};
    std::atomic<std::uint64_t> connections_{0};
    std::atomic<std::uint64_t> editions_taken_{0};
    std::atomic<std::uint64_t> editions_refused_{0};
    std::atomic<std::int64_t> last_taken_{0};     // seconds since the epoch; 0: never
    std::atomic<std::int64_t> last_refused_{0};
};

// The service's metrics, counted by every part that has something to count.
Metrics& metrics();

// GET /metrics and /healthz: the answer when `request` is one of them (true),
// false for every other request.
bool answer_monitoring(const HttpRequest& request, const Editions& editions, HttpResponse& response);

}  // namespace veltorix_fhir

#endif
