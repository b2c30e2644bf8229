/*
 * Counts requests, connections and edition loads, and writes the counts out in the Prometheus text
 * format. A finished request is sorted by its target, status and duration, and added to the shard
 * of the calling thread, so that threads seldom contend for the same counter. Reading goes the
 * other way: text() sums every shard for each figure. The counters are relaxed atomics with no
 * lock, so a reading taken under load is not one consistent snapshot. The monitoring endpoints are
 * answered here too, ahead of the FHIR service.
 */
#include "server/metrics.h"

#include <cstdio>
#include <ctime>

#include "include/veltorix.h"
#include "server/log.h"

namespace veltorix_fhir {

namespace {

// Enough because each counter stands alone: no increment is lost, and no other data is published
// through them. Code that used a counter to signal that something else is ready would need a
// stronger order.
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr const char* kTextFormat = "text/plain; version=0.0.4; charset=utf-8";

// Indexed by the numeric value of Metered, so the names must stand in the order of the
// enumerators. The assertion below catches a missing name but not two that are swapped.
constexpr const char* kOperationNames[] = {"metadata", "read",  "search",  "lookup", "validate-code",
                                           "expand",   "metrics", "healthz", "other"};
static_assert(sizeof kOperationNames / sizeof *kOperationNames ==
              static_cast<std::size_t>(Metered::kCount));

// The loop stops before the last slot, which takes every status not listed; the result is thus
// always a valid index into by_status.
std::size_t status_index(int status)
{
    for (std::size_t i = 0; i + 1 < Metrics::kStatuses.size(); ++i)
        if (Metrics::kStatuses[i] == status)
            return i;
    return Metrics::kStatuses.size() - 1;
}

// A label's value: backslash, double quote and line feed escaped.
std::string label_value(std::string_view text)
{
    // A line feed would end the sample's line, so it becomes a backslash and an n; a quote or
    // backslash keeps its own character after an added backslash.
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

void line(std::string& out, const std::string& name, const std::string& labels, double value)
{
    char number[64];
    std::snprintf(number, sizeof number, "%.9g", value);
    out += name;
    // labels come in already joined and escaped; a metric without any is written with no braces.
    if (!labels.empty())
        out += "{" + labels + "}";
    out += ' ';
    out += number;
    out += '\n';
}

// Written once per metric, before its samples, even where no sample follows.
void head(std::string& out, const char* name, const char* type, const char* help)
{
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// A metric of one value and no labels.
template <typename Number>
void single(std::string& out, const char* name, const char* type, const char* help, Number value)
{
    head(out, name, type, help);
    line(out, name, "", static_cast<double>(value));
}

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

// The order of the tests matters. For /CodeSystem/x/$lookup?code=A the query is cut first, then
// the last segment gives kLookup; if the prefix test came first, it would count as a read.
// /ValueSet/ loses its trailing slash and counts as a search, /ValueSet/x as a read.
Metered metered_of(std::string_view target)
{
    std::string_view path = target.substr(0, target.find('?'));
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    // With no slash in the path, rfind gives npos and adding 1 wraps to 0, so the whole path is
    // the last segment.
    std::string_view last = path.substr(path.rfind('/') + 1);
    if (last == "$lookup")
        return Metered::kLookup;
    if (last == "$validate-code")
        return Metered::kValidateCode;
    if (last == "$expand")
        return Metered::kExpand;
    if (path == "/metadata")
        return Metered::kMetadata;
    if (path == "/metrics")
        return Metered::kMetrics;
    if (path == "/healthz")
        return Metered::kHealth;
    if (path == "/CodeSystem" || path == "/ValueSet")
        return Metered::kSearch;
    if (path.rfind("/CodeSystem/", 0) == 0 || path.rfind("/ValueSet/", 0) == 0)
        return Metered::kRead;
    return Metered::kOther;
}

const char* metered_name(Metered operation)
{
    return kOperationNames[static_cast<std::size_t>(operation)];
}

Metrics::Shard& Metrics::shard()
{
    // Set once per thread, at its first count, and kept for the thread's life. Numbers wrap at
    // kShards, so threads may share a shard and its counters must stay atomic.
    thread_local unsigned index = next_shard_.fetch_add(1, kRelaxed) % kShards;
    return shards_[index];
}

std::uint64_t Metrics::status_count(std::size_t operation, std::size_t status) const
{
    std::uint64_t n = 0;
    for (const Shard& s : shards_)
        n += s.operations[operation].by_status[status].load(kRelaxed);
    return n;
}

// Counts for this bucket alone; text() does the adding up that the histogram format asks for.
std::uint64_t Metrics::bucket_count(std::size_t operation, std::size_t bucket) const
{
    std::uint64_t n = 0;
    for (const Shard& s : shards_)
        n += s.operations[operation].buckets[bucket].load(kRelaxed);
    return n;
}

std::uint64_t Metrics::micros_sum(std::size_t operation) const
{
    std::uint64_t n = 0;
    for (const Shard& s : shards_)
        n += s.operations[operation].micros.load(kRelaxed);
    return n;
}

void Metrics::request_done(std::string_view target, int status, long long micros)
{
    PerOperation& op = shard().operations[static_cast<std::size_t>(metered_of(target))];
    op.by_status[status_index(status)].fetch_add(1, kRelaxed);
    std::size_t bucket = 0;
    // Bounds are inclusive and must ascend. Were they 1000 and 5000, then 1000 would go to bucket
    // 0, 1001 to bucket 1, and 9000 to bucket 2, the extra one past the last bound.
    while (bucket < kBuckets.size() && micros > kBuckets[bucket])
        ++bucket;
    op.buckets[bucket].fetch_add(1, kRelaxed);
    // A negative duration counts as 0; cast to unsigned, it would add a huge number to the sum.
    op.micros.fetch_add(static_cast<std::uint64_t>(micros < 0 ? 0 : micros), kRelaxed);
}

// The first counter goes down again in connection_closed(), so each opening needs exactly one
// closing; the second only grows.
void Metrics::connection_opened()
{
    open_connections_.fetch_add(1, kRelaxed);
    connections_.fetch_add(1, kRelaxed);
}

void Metrics::connection_closed() { open_connections_.fetch_sub(1, kRelaxed); }

void Metrics::edition_attempt(bool taken)
{
    (taken ? editions_taken_ : editions_refused_).fetch_add(1, kRelaxed);
    (taken ? last_taken_ : last_refused_).store(now_seconds(), kRelaxed);
}

std::string Metrics::text(const Edition* edition) const
{
    std::string out;
    head(out, "veltorix_fhir_requests_total", "counter",
         "Requests answered, by operation and HTTP status.");
    for (std::size_t o = 0; o < kOperations; ++o)
        for (std::size_t s = 0; s < kStatuses.size(); ++s) {
            std::uint64_t n = status_count(o, s);
            // A pair of operation and status appears only once it has occurred, which keeps the
            // output short. The histogram below is written for every operation, zeros included.
            if (n == 0)
                continue;
            std::string status = kStatuses[s] > 0    ? std::to_string(kStatuses[s])
                                 : kStatuses[s] == 0 ? "none"
                                                     : "other";
            line(out, "veltorix_fhir_requests_total",
                 std::string("operation=\"") + kOperationNames[o] + "\",status=\"" + status + "\"",
                 static_cast<double>(n));
        }
    head(out, "veltorix_fhir_request_duration_seconds", "histogram",
         "Time from a request's first line to its answer, by operation.");
    for (std::size_t o = 0; o < kOperations; ++o) {
        std::uint64_t cumulative = 0;
        std::string operation = std::string("operation=\"") + kOperationNames[o] + "\"";
        // Runs one past the bounds to take in the overflow bucket, written as +Inf. Counts of 3, 2
        // and 1 come out as 3, 5 and 6.
        for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
            cumulative += bucket_count(o, b);
            char bound[32];
            if (b < kBuckets.size())
                std::snprintf(bound, sizeof bound, "%g", static_cast<double>(kBuckets[b]) / 1e6);
            else
                std::snprintf(bound, sizeof bound, "+Inf");
            line(out, "veltorix_fhir_request_duration_seconds_bucket",
                 operation + ",le=\"" + bound + "\"", static_cast<double>(cumulative));
        }
        line(out, "veltorix_fhir_request_duration_seconds_sum", operation,
             static_cast<double>(micros_sum(o)) / 1e6);
        // Reuses the running total instead of reading again, so the count equals the +Inf bucket
        // even if requests end meanwhile.
        line(out, "veltorix_fhir_request_duration_seconds_count", operation,
             static_cast<double>(cumulative));
    }
    single(out, "veltorix_fhir_connections_open", "gauge", "Connections open now.",
           open_connections_.load(kRelaxed));
    single(out, "veltorix_fhir_connections_total", "counter", "Connections accepted.",
           connections_.load(kRelaxed));

    head(out, "veltorix_fhir_edition_info", "gauge",
         "The edition answering: its Version label, Checksum digest and origin.");
    // With no edition the metric keeps its heading but has no sample. Otherwise the facts are in
    // the labels and the value is a constant 1.
    if (edition != nullptr) {
        line(out, "veltorix_fhir_edition_info",
             "version=\"" + label_value(edition->version()) + "\",digest=\"" +
                 label_value(edition->checksum()) + "\",origin=\"" + label_value(printable(edition->origin())) + "\"",
             1);
    }
    single(out, "veltorix_fhir_editions_taken_total", "counter",
           "Editions put in place, at start and by reloads.", editions_taken_.load(kRelaxed));
    single(out, "veltorix_fhir_editions_refused_total", "counter",
           "Editions refused (not accepted by the library, or not signed by a trusted key).",
           editions_refused_.load(kRelaxed));
    single(out, "veltorix_fhir_last_edition_taken_timestamp_seconds", "gauge",
           "When the edition in place was put in place (seconds since 1970).",
           last_taken_.load(kRelaxed));
    single(out, "veltorix_fhir_last_edition_refused_timestamp_seconds", "gauge",
           "When an edition was last refused (seconds since 1970; 0: never).",
           last_refused_.load(kRelaxed));
    head(out, "veltorix_fhir_build_info", "gauge", "The service's version.");
    line(out, "veltorix_fhir_build_info", std::string("version=\"") + VELTORIX_VERSION + "\"", 1);
    return out;
}

Metrics& metrics()
{
    // Built at the first call, which the language makes safe between threads, and shared by the
    // whole process.
    static Metrics counts;
    return counts;
}

// False means the target is not a monitoring one: response is untouched and the caller passes the
// request on to the service. Targets are sorted by metered_of, so a query or trailing slash makes
// no difference.
bool answer_monitoring(const HttpRequest& request, const Editions& editions, HttpResponse& response)
{
    Metered operation = metered_of(request.target);
    if (operation != Metered::kMetrics && operation != Metered::kHealth)
        return false;
    response.content_type = kTextFormat;
    if (request.method != "GET" && request.method != "HEAD") {
        response.status = 405;
        response.allow = "GET, HEAD";
        response.body = "only GET\n";
        return true;
    }
    // Holding the shared pointer keeps this edition alive until the answer is written, even if a
    // reload replaces it meanwhile.
    std::shared_ptr<const Edition> edition = editions.current();
    if (operation == Metered::kMetrics) {
        response.status = 200;
        response.body = metrics().text(edition.get());
    } else if (edition) {
        response.status = 200;
        response.body = "ok: edition \"" + edition->version() + "\" (" + edition->origin() + ")\n";
    } else {
        // Only the health check fails without an edition; the metrics are still answered with 200.
        response.status = 503;
        response.body = "no edition loaded\n";
    }
    return true;
}

}  // namespace veltorix_fhir
