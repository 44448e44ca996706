#pragma once
// Where a sound server's stream stands, from the server's timing replies: the
// sample being heard, and whether the server has stopped taking the stream's
// sound. It needs no server. Times are microseconds on the caller's steady
// clock, which no step of the wall clock moves; a reply's wall-clock stamp is
// moved onto it when the reply comes. Counts are samples of the stream.
//
// What it does not do: talk to a server, or keep more than one stream.
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// A device that takes none of the sound it has to take for this long has
// stopped.
constexpr std::uint64_t kSoundStallUsec = 1000000;

// One timing reply of the server for the stream, as libpulse gives it.
struct ServerTiming {
    // When the server replied, on the wall clock: the server's own stamp
    // where it fell between the request and the reply, otherwise the
    // request's time plus half the round trip.
    std::uint64_t stamp = 0;
    std::uint64_t wallCame = 0;  // the wall clock when the reply came
    std::uint64_t asked = 0;     // the steady clock when the reply was asked for
    std::uint64_t came = 0;      // the steady clock when it came
    std::uint64_t taken = 0;     // samples it has taken from the stream (its read index)
    std::uint64_t sinkUsec = 0;  // how long its sink holds a sample before it is heard
    bool playing = false;        // false before the stream first plays, and in an underrun
    bool suspended = false;      // the sink is suspended: it takes nothing, and that is no stall
};

// The reply's time on the steady clock: its stamp, as far before the reply
// came as the wall clock said then, and never before the request was sent or
// after the reply came, so that a step of the wall clock between the two
// moves it by no more than the round trip.
std::uint64_t ReplyTime(const ServerTiming& reply);

class ServerClock {
public:
    // A new stream at `rate` samples a second, started at `now`; what was
    // known of the one before is forgotten.
    void Start(std::uint64_t now, int rate);
    void Reply(const ServerTiming& reply);

    // Samples heard since the start, or nothing before a reply that places it.
    std::optional<std::uint64_t> Heard(std::uint64_t now) const;
    // Samples the server has taken.
    std::uint64_t Taken() const { return taken_; }

    // Where a stalled stream stopped: when the server last took sound (or,
    // having taken none, first replied or was asked), and what was heard then.
    struct Stall {
        std::uint64_t since;
        std::uint64_t heard;
    };
    // A stall: while the stream had sound to give, the server took none of it
    // for kSoundStallUsec after its sink would have played what it held, and
    // did not say that its sink is suspended. Replies that stop coming are
    // taken the same way.
    std::optional<Stall> Stalled(std::uint64_t now, bool soundToGive) const;

private:
    // A reading is the stream's play position, from what the server took
    // less what its sink holds, against the server's time of the reply:
    // `lead` = position - time, in microseconds.
    struct Reading {
        std::uint64_t at;
        double lead;
    };

    int rate_ = 44100;
    std::vector<Reading> readings_;
    std::uint64_t taken_ = 0;
    bool replied_ = false;
    // The last reply in which the read index moved (or the first, or the start).
    std::uint64_t movedAt_ = 0;
    // The last reply in which the server took sound or said its sink is
    // suspended (or the first reply, or the start): its time, what the sink
    // held then, and what was heard.
    std::uint64_t tookAt_ = 0;
    std::uint64_t heldUsec_ = 0;
    std::uint64_t heardThen_ = 0;
};

}  // namespace platform
