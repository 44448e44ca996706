#include "platform/audio/server_clock.h"

#include <algorithm>

namespace platform {

namespace {

// The readings of this last stretch place the sample being heard.
constexpr std::uint64_t kWindowUsec = 500000;
// Past this age of the last reading the position is not counted on.
constexpr std::uint64_t kStaleUsec = 250000;
constexpr std::uint64_t kUsecPerSecond = 1000000;

}  // namespace

std::uint64_t ReplyTime(const ServerTiming& reply)
{
    const auto before = std::int64_t(reply.wallCame - reply.stamp);  // may be negative across a step
    const auto at = std::int64_t(reply.came) - before;
    return std::uint64_t(std::clamp(at, std::int64_t(reply.asked), std::int64_t(std::max(reply.asked, reply.came))));
}

void ServerClock::Start(std::uint64_t now, int rate)
{
    rate_ = rate;
    readings_.clear();
    taken_ = 0;
    replied_ = false;
    movedAt_ = now;
    tookAt_ = now;
    heldUsec_ = 0;
    heardThen_ = 0;
}

void ServerClock::Reply(const ServerTiming& reply)
{
    const std::uint64_t at = ReplyTime(reply);
    // Before the stream first plays, its position is 0, not a lead. An
    // underrun later holds the read index, and its readings hold the position.
    if (reply.playing || !readings_.empty()) {
        const double played = double(reply.taken * kUsecPerSecond / std::uint64_t(rate_)) - double(reply.sinkUsec);
        readings_.push_back({at, played - double(at)});
        const auto old = std::find_if(readings_.begin(), readings_.end(),
                                      [&](const Reading& r) { return r.at + kWindowUsec >= at; });
        readings_.erase(readings_.begin(), old);
    }
    // The server took sound, or says it is not to take any now: the stall
    // watch starts again from here. So it does at the first reply, whose
    // sink may hold a long queue from before the stream came.
    if (!replied_ || reply.taken != taken_)
        movedAt_ = at;
    if (!replied_ || reply.taken != taken_ || reply.suspended) {
        tookAt_ = at;
        heldUsec_ = reply.sinkUsec;
        heardThen_ = Heard(at).value_or(0);
    }
    taken_ = reply.taken;
    replied_ = true;
}

std::optional<std::uint64_t> ServerClock::Heard(std::uint64_t now) const
{
    if (readings_.empty())
        return std::nullopt;
    // The server takes sound in steps (pipewire-pulse takes a whole graph step
    // at its start and reports no sink latency for it), so a reading taken
    // within a step is ahead by as much of the step as is still to play; one
    // taken as the step ends is exact. The low end of the leads, leaving out
    // the lowest few (a reply that came before the server counted a step it
    // had taken), is the play position's lead on the clock.
    std::vector<double> leads;
    leads.reserve(readings_.size());
    for (const Reading& r : readings_)
        leads.push_back(r.lead);
    const auto low = leads.begin() + std::ptrdiff_t(leads.size() / 20);
    std::nth_element(leads.begin(), low, leads.end());
    double lead = *low;
    std::uint64_t at = std::min(now, readings_.back().at + kStaleUsec);
    // While the read index stands, the lowest leads are the newest readings,
    // and those left out would carry the position on past what the sink
    // played. A read index that has stood this long is no reply late with a
    // step: the newest reading is where the sound stands.
    if (readings_.back().at >= movedAt_ + kStaleUsec && readings_.back().lead <= lead) {
        lead = readings_.back().lead;
        at = readings_.back().at;
    }
    const auto usec = std::uint64_t(std::max(0.0, double(at) + lead));
    return usec * std::uint64_t(rate_) / kUsecPerSecond;
}

std::optional<ServerClock::Stall> ServerClock::Stalled(std::uint64_t now, bool soundToGive) const
{
    if (!soundToGive || now < tookAt_ + heldUsec_ + kSoundStallUsec)
        return std::nullopt;
    return Stall{tookAt_, heardThen_};
}

}  // namespace platform
