// A run replays bit for bit from its key recording: a qualifying run on the demo track, recorded
// through the race's frames, encoded, decoded and replayed with another start time and other
// frames, alone, twice more, beside a live skier and as a ghost; a record saved mid-run.
#include "game/app/ClassRegistration.h"
#include "game/physics/RaceEvents.h"
#include "game/physics/SkierKey.h"
#include "game/physics/SkierPhysics.h"
#include "game/race/RaceDataText.h"
#include "game/race/StateRaceReplay.h"
#include "tests/game/race/SkierRaceFixture.h"
#include "runtime/LogCategory.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

using namespace SkierRace;

namespace {

// The keys of the recorded run by step; key 9 is no skier key and carve a skier key that the
// controller keeps but nothing reads: both recorded, both steering nothing (the golden hash of
// the run's log is that of the run without them).
struct KeyChange {
    unsigned step;
    int key;
    bool pressed;
};
const KeyChange kKeys[] = {
    {0, SKIER_KEY_ACCELERATE, true}, {150, SKIER_KEY_LEFT, true}, {260, SKIER_KEY_LEFT, false},
    {300, 9, true},                  {320, 9, false},             {400, SKIER_KEY_RIGHT, true},
    {425, SKIER_KEY_RIGHT, false},   {440, SKIER_KEY_LEFT, true}, {465, SKIER_KEY_LEFT, false},
    {500, SKIER_KEY_CARVE, true},    {600, SKIER_KEY_CARVE, false},
    {700, SKIER_KEY_JUMP, true},     {800, SKIER_KEY_JUMP, false}, {900, SKIER_KEY_BRAKE, true},
    {950, SKIER_KEY_BRAKE, false},
};

// Frame lengths, cycled: some with several steps due, some with none, one above the race's clamp.
const double kRecordFrames[] = {0.016, 0.033, 0.1, 0.001, 0.0, 0.0071, 0.25, 0.02};
const double kReplayFrames[] = {0.05, 0.0001, 0.1, 0.013, 0.0, 0.037, 0.004};

constexpr int kMaxSteps = 6000;
// How long the recording goes on after the finish.
constexpr unsigned kGlideSteps = 150;

std::string Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::ostringstream text;
    text << std::hex << bits;
    return text.str();
}

std::string Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::ostringstream text;
    text << std::hex << bits;
    return text.str();
}

std::string Bits(const Vector3& v)
{
    return Bits(v.x) + " " + Bits(v.y) + " " + Bits(v.z);
}

std::string Bits(const Matrix3& m)
{
    return Bits(m.GetColumn(0)) + " " + Bits(m.GetColumn(1)) + " " + Bits(m.GetColumn(2));
}

std::string BodyBits(const RigidBodyP2& body)
{
    return Bits(body.mPosition) + " " + Bits(body.mOrientation) + " " + Bits(body.mMomentum) + " " +
           Bits(body.mAngularMomentum);
}

// One line per counted step of a skier's world, after the skier's race rules: the main and pelvis
// bodies, the velocity, the controller, the run's values and the controller's next random draw;
// and a line per race event of the skier, when the race hands it over.
class StepLog : public InterfaceP2 {
public:
    explicit StepLog(Skier* skier) : mpSkier(skier) { skier->AddListener(this); }

    void OnPreStep(double) override {}
    void OnPostStep(double) override
    {
        Skier& s = *mpSkier;
        SkierPhysics& controller = *s.GetController();
        Random probe = controller.mRandom;
        const RaceData& run = *s.GetOwnRun();
        std::ostringstream line;
        line << s.GetWorld()->mStepCount << " " << BodyBits(*s.GetMainBody()) << " " << BodyBits(*s.GetPelvisBody())
             << " v " << Bits(s.GetVelocity()) << " c " << controller.GetState() << controller.IsOnGround() << " "
             << Bits(controller.mSmoothedLateralAcceleration) << " t " << run.GetRaceTimeMs() << " d "
             << run.GetDistance() << " " << s.GetTrackDistance() << " " << run.GetTopSpeed() << " "
             << Bits(s.GetJumpDistance()) << " r " << probe.GetUInt64() << "\n";
        lines.push_back(line.str());
    }
    void Note(const NotedEvent& event)
    {
        std::ostringstream line;
        line << "event " << event.type << " after " << mpSkier->GetWorld()->mStepCount << " " << event.checkpoint
             << " " << event.landed << " " << Bits(event.length) << " " << event.runState << "\n";
        lines.push_back(line.str());
    }
    size_t StepCount() const
    {
        size_t count = 0;
        for (const std::string& line : lines)
            count += line.compare(0, 6, "event ") != 0;
        return count;
    }
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : lines)
            text += line;
        return text;
    }

    std::vector<std::string> lines;

private:
    Skier* mpSkier;
};

// The results a run's record holds when the race hands over its stop.
struct Results {
    int runState = -1;
    int distance = 0;
    int raceTime = 0;
    int topSpeed = 0;
    std::vector<int> checkpointTimes;
    unsigned stoppedAfter = 0;
    bool operator==(const Results&) const = default;
};

Results ResultsOf(const RaceData& run, unsigned step)
{
    Results results{run.GetRunState(), run.GetDistance(), run.GetRaceTimeMs(), run.GetTopSpeed(), {}, step};
    for (int i = 0; i < run.GetCheckpointQuantity(); ++i)
        results.checkpointTimes.push_back(run.GetCheckpointTimeMs(i));
    return results;
}

uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Routes the race's events into the logs of their skiers and keeps each skier's results at its
// first stop.
struct EventRouter {
    explicit EventRouter(HeadlessRace& race)
    {
        race.onEvent = [this](const Event&, const NotedEvent& noted) {
            auto log = logs.find(noted.skier);
            if (log != logs.end())
                log->second->Note(noted);
            if (noted.type == "Du3.RaceStoppedEvent" && !stops.count(noted.skier)) {
                auto* skier = static_cast<Skier*>(noted.skier);
                stops[noted.skier] = ResultsOf(*skier->GetOwnRun(), skier->GetWorld()->mStepCount);
                if (onStop)
                    onStop(skier);
            }
        };
    }
    std::map<Avatar*, StepLog*> logs;
    std::map<Avatar*, Results> stops;
    std::function<void(Skier*)> onStop;
};

struct Recording {
    RaceDataText text;
    std::string log;
    size_t steps = 0;
    Results results;
    std::vector<NotedEvent> events;
    // The world's step count when the record was encoded.
    unsigned encodedAfter = 0;
    // The run encoded again when the recording ended (glideSteps after its stop).
    RaceDataText textAtEnd;
};

// Records the qualifying run: 37 frames before the start, the start at race time 3.0123, the keys
// set between frames when their step has come, on until kGlideSteps after the finish. The record
// is encoded when the race hands over its stop (as the race sends a run), or at encodeAtStep.
Recording Record(unsigned encodeAtStep = 0, const std::vector<KeyChange>& keys = {std::begin(kKeys), std::end(kKeys)},
                 int raceKind = 1, unsigned glideSteps = kGlideSteps)
{
    Recording recording;
    HeadlessRace race;
    EventRouter router(race);
    Skier* skier = race.NewSkier(raceKind, 12345);
    if (!skier || !skier->HasPhysics())
        return recording;
    StepLog log(skier);
    router.logs[skier] = &log;
    router.onStop = [&](Skier* stopped) {
        if (stopped == skier && encodeAtStep == 0)
            EncodeRaceData(recording.text, stopped->GetOwnRun());
    };
    for (int i = 0; i < 30; ++i)
        race.Update(0.1);
    for (int i = 0; i < 6; ++i)
        race.Update(0.001);
    race.Update(3.0123 - race.GetRaceTime());
    race.StartPhysics();
    size_t next = 0;
    for (int frame = 0; skier->GetWorld()->mStepCount < unsigned(kMaxSteps); ++frame) {
        const unsigned step = skier->GetWorld()->mStepCount;
        while (next < keys.size() && keys[next].step <= step) {
            skier->SetKey(keys[next].key, keys[next].pressed);
            ++next;
        }
        if (step >= 2000 && encodeAtStep == 0 && recording.text.IsEmpty())
            EncodeRaceData(recording.text, skier->GetOwnRun());
        if (step >= 2000 && raceKind == 0)
            break;
        if (encodeAtStep != 0 && step >= encodeAtStep && recording.text.IsEmpty()) {
            EncodeRaceData(recording.text, skier->GetOwnRun());
            recording.encodedAfter = step;
        }
        auto stop = router.stops.find(skier);
        if (stop != router.stops.end() && step >= stop->second.stoppedAfter + glideSteps)
            break;
        race.Update(kRecordFrames[frame % std::size(kRecordFrames)]);
    }
    EncodeRaceData(recording.textAtEnd, skier->GetOwnRun());
    recording.log = log.Text();
    recording.steps = log.StepCount();
    if (router.stops.count(skier))
        recording.results = router.stops[skier];
    recording.events = race.events;
    return recording;
}

const Recording& TheRecording()
{
    static const Recording recording = Record();
    return recording;
}

struct Replayed {
    std::string log;
    size_t steps = 0;
    Results results;
    std::vector<std::string> lines;
};

// Replays the text: no frame before the start, the start at race time 7.5 (or later), other
// frames, until the race stops the replay. With live set, a live skier with keys of its own races
// beside it.
Replayed Replay(const RaceDataText& text, bool live = false, bool ghostFirst = false, bool scene = false)
{
    Replayed replayed;
    Du3::Pointer<RaceData> run = DecodeRaceData(text);
    if (!run)
        return replayed;
    HeadlessRace race;
    if (scene) {
        // The game's presentation, dressing the avatar (no renderer: nothing is bound).
        race.SetSkierPresentationFactory([] {
            const Avatars& avatars = LoadedAvatars();
            return std::make_unique<SceneSkierPresentation>(*avatars.resources, avatars.set, nullptr);
        });
    }
    EventRouter router(race);
    // The race clock runs to 7.5 with no skier in the race.
    for (int i = 0; i < 75; ++i)
        race.Update(0.1);
    Skier* other = nullptr;
    if (live && !ghostFirst)
        other = race.NewSkier(0, 777);
    Skier* replay = race.NewReplay(run);
    if (live && ghostFirst)
        other = race.NewSkier(0, 777);
    if (!replay || !replay->HasPhysics())
        return replayed;
    StepLog log(replay);
    router.logs[replay] = &log;
    race.StartPhysics();
    for (int frame = 0; replay->GetRunState() != RUN_STATE_STOPPED && replay->GetWorld()->mStepCount < kMaxSteps;
         ++frame) {
        if (other && other->GetWorld()->mStepCount == 10)
            other->SetKey(SKIER_KEY_LEFT, true);
        race.Update(kReplayFrames[frame % std::size(kReplayFrames)]);
    }
    replayed.log = log.Text();
    replayed.steps = log.StepCount();
    replayed.lines = log.lines;
    if (router.stops.count(replay))
        replayed.results = router.stops[replay];
    return replayed;
}

// A replay of a record saved mid-run: its lines before the step in which it stopped (whose rules
// end early) and the events after it.
std::string LinesBeforeItsStop(const Replayed& replayed)
{
    size_t last = replayed.lines.size();
    while (last > 0 && replayed.lines[last - 1].compare(0, 6, "event ") == 0)
        --last;
    std::string before;
    for (size_t i = 0; i + 1 < last; ++i)
        before += replayed.lines[i];
    return before;
}

// The replay's lines are the recording's, as far as the replay went; it went past the finish.
void ExpectSameRun(const Recording& recording, const Replayed& replayed, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(replayed.lines.empty());
    ASSERT_LE(replayed.log.size(), recording.log.size());
    EXPECT_TRUE(recording.log.compare(0, replayed.log.size(), replayed.log) == 0);
    // The first line that differs, for the report.
    std::istringstream lines(recording.log);
    std::string line;
    for (size_t i = 0; i < replayed.lines.size() && std::getline(lines, line); ++i) {
        if (line + "\n" != replayed.lines[i]) {
            ADD_FAILURE() << "line " << i << "\nrecorded " << line << "\nreplayed " << replayed.lines[i];
            break;
        }
    }
    EXPECT_GT(replayed.steps, size_t(recording.results.stoppedAfter) + 50);
    EXPECT_TRUE(replayed.results == recording.results);
}

TEST(SkierReplayTest, TheQualifyingRunGoesThroughEveryGateTheKickerAndTheFinish)
{
    const Recording& recording = TheRecording();
    ASSERT_FALSE(recording.text.IsEmpty());
    EXPECT_EQ(recording.results.runState, RUN_STATE_FINISHED);
    EXPECT_EQ(recording.results.checkpointTimes.size(), 3u);
    EXPECT_EQ(recording.results.raceTime, recording.results.checkpointTimes.back());
    EXPECT_GT(recording.results.topSpeed, 10000);
    EXPECT_GT(recording.results.distance, 300);
    int takeOffs = 0, landings = 0, checkpoints = 0;
    for (const NotedEvent& event : recording.events) {
        takeOffs += event.type == "Du3.RaceJumpEvent" && !event.landed;
        landings += event.type == "Du3.RaceJumpEvent" && event.landed && event.length > 5.0;
        checkpoints += event.type == "Du3.RaceCheckpointEvent";
    }
    EXPECT_GE(takeOffs, 1);
    EXPECT_GE(landings, 1) << "the kicker throws it";
    EXPECT_EQ(checkpoints, 3);
    // Every key went into the record with its step, the unknown one too.
    Du3::Pointer<RaceData> run = DecodeRaceData(recording.text);
    ASSERT_NE(run.Get(), nullptr);
    ASSERT_EQ(run->GetKeyEvents()->GetQuantity(), int(std::size(kKeys)));
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        const KeyEventStream::KeyChange& change = run->GetKeyEvents()->GetChanges()[i];
        EXPECT_EQ(change.key, kKeys[i].key);
        EXPECT_EQ(change.pressed, kKeys[i].pressed);
        EXPECT_GE(unsigned(change.step), kKeys[i].step);
        EXPECT_LT(unsigned(change.step), kKeys[i].step + 11) << "set at the frame after its step";
    }
    EXPECT_EQ(run->GetCredit(), 12345);
    EXPECT_EQ(run->GetRaceKind(), 1);
}

TEST(SkierReplayTest, TheReplayStepsBitForBitWithAnotherStartAndOtherFrames)
{
    const Recording& recording = TheRecording();
    ASSERT_FALSE(recording.text.IsEmpty());
    ExpectSameRun(recording, Replay(recording.text), "alone");
}

TEST(SkierReplayTest, ReplayedTwiceMoreBesideALiveSkierAndAsAGhostItStaysTheSame)
{
    const Recording& recording = TheRecording();
    ASSERT_FALSE(recording.text.IsEmpty());
    const Replayed first = Replay(recording.text);
    ExpectSameRun(recording, first, "first");
    // Something allocated between two builds moves what the next one gets.
    std::vector<std::unique_ptr<char[]>> held;
    for (int i = 1; i < 50; ++i)
        held.push_back(std::make_unique<char[]>(size_t(i) * 97));
    EXPECT_EQ(Replay(recording.text).log, first.log) << "again";
    EXPECT_EQ(Replay(recording.text, true).log, first.log) << "after a live skier";
    EXPECT_EQ(Replay(recording.text, true, true).log, first.log) << "before a live skier";
    EXPECT_EQ(Replay(recording.text, false, false, true).log, first.log) << "with the game's presentation";
    // The record is untouched by its replays.
    Du3::Pointer<RaceData> run = DecodeRaceData(recording.text);
    ASSERT_NE(run.Get(), nullptr);
    RaceDataText again;
    ASSERT_TRUE(EncodeRaceData(again, run));
    EXPECT_EQ(again, recording.text);
}

// The shared replay state replays the run to the same checkpoint times at frames of 0.1 s and of
// 1/60 s.
TEST(SkierReplayTest, TheReplayStateKeepsTheRecordedCheckpointTimes)
{
    const Recording& recording = TheRecording();
    Du3::Pointer<RaceData> run = DecodeRaceData(recording.text);
    ASSERT_NE(run.Get(), nullptr);
    for (const double frame : {0.1, 1.0 / 60.0}) {
        SCOPED_TRACE(frame);
        HeadlessRace race;
        StateRaceReplay replaying(&race);
        replaying.SetRuns(run, nullptr);
        race.SetState(&replaying);
        Avatar* replay = replaying.GetFirstReplaySkier();
        ASSERT_NE(replay, nullptr);
        for (int i = 0; replay->GetRunState() != RUN_STATE_STOPPED && i < 20000; ++i)
            race.Update(frame);
        std::vector<int> times;
        for (int i = 0; i < replay->GetCheckpointCount(); ++i)
            times.push_back(replay->GetCheckpointTime(i));
        EXPECT_EQ(times, recording.results.checkpointTimes);
        EXPECT_EQ(replay->GetRecordedCheckpointCount(), 3);
        EXPECT_EQ(replaying.GetShownTime(), recording.results.checkpointTimes.back()) << "held at the finish";
        race.SetState(nullptr);
    }
}

// A training run turning off the piste: it falls on the feature map, is put back on the track 3 s
// later and races on to the finish; recorded to step 2000, its replay is the same.
TEST(SkierReplayTest, ATrainingRunWithAFallAndItsReplacementReplaysTheSame)
{
    const std::vector<KeyChange> keys = {{0, SKIER_KEY_ACCELERATE, true}, {400, SKIER_KEY_LEFT, true},
                                         {700, SKIER_KEY_LEFT, false}};
    const Recording recording = Record(0, keys, 0);
    ASSERT_FALSE(recording.text.IsEmpty());
    // The controller's state in the lines: racing (2), fallen (4), racing again.
    std::string states;
    std::istringstream lines(recording.log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" c ");
        if (at == std::string::npos)
            continue;
        const char state = line[at + 3];
        if (states.empty() || states.back() != state)
            states += state;
    }
    EXPECT_NE(states.find("242"), std::string::npos) << states;
    // The run finished before step 2000: its replay runs on past the recording's end (until the
    // race stops it), the same as far as the recording goes.
    const Replayed replayed = Replay(recording.text);
    ASSERT_GE(replayed.log.size(), recording.log.size());
    EXPECT_TRUE(replayed.log.compare(0, recording.log.size(), recording.log) == 0);
}

TEST(SkierReplayTest, TheRunsLogHasItsGoldenHash)
{
    // Changes only on purpose (a change of the physics, the controller or the rules): the same in
    // the gcc and the sanitizer build and in every process. (Last changed when the run's stated
    // time and distance stopped at its finish: the lines of the glide after it.)
    const Recording& recording = TheRecording();
    ASSERT_FALSE(recording.log.empty());
    EXPECT_EQ(Fnv1a(recording.log), 0x44b858f275e7c705ull) << std::hex << Fnv1a(recording.log);
}

TEST(SkierReplayTest, ARecordSavedMidRunReplaysToItsTimeAndStops)
{
    const Recording recording = Record(1000);
    ASSERT_FALSE(recording.text.IsEmpty());
    Du3::Pointer<RaceData> run = DecodeRaceData(recording.text);
    ASSERT_NE(run.Get(), nullptr);
    EXPECT_EQ(run->GetRunState(), RUN_STATE_RUNNING);
    CaptureLogger log;
    const int threshold = AvatarLog().GetThreshold();
    AvatarLog().SetThreshold(3);
    const Replayed replayed = Replay(recording.text);
    AvatarLog().SetThreshold(threshold);
    EXPECT_EQ(log.CountText(L"replay stopped"), 1);
    EXPECT_EQ(replayed.results.runState, RUN_STATE_STOPPED);
    EXPECT_EQ(replayed.results.raceTime, run->GetRaceTimeMs());
    // The step that reached the time ran its rules in the recording: the replay states what the
    // record states.
    EXPECT_EQ(replayed.results.topSpeed, run->GetTopSpeed());
    EXPECT_EQ(replayed.results.distance, run->GetDistance());
    // Up to the step in which it stops (whose rules end early) the replay is the recording.
    const std::string before = LinesBeforeItsStop(replayed);
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(recording.log.compare(0, before.size(), before) == 0);
    EXPECT_EQ(replayed.steps, size_t(recording.encodedAfter)) << "stopped in the step that reached its time";
}

// The run as the race would send it at once after its finish and 10 s of gliding later: the same
// text, stating the finish, the time and the distance its replay ends at.
TEST(SkierReplayTest, ARunEncodedAtItsFinishOrTenSecondsLaterStatesWhatItsReplayEndsAt)
{
    const Recording recording = Record(0, {std::begin(kKeys), std::end(kKeys)}, 1, 1000);
    ASSERT_FALSE(recording.text.IsEmpty());
    ASSERT_EQ(recording.results.runState, RUN_STATE_FINISHED);
    EXPECT_EQ(recording.textAtEnd, recording.text);
    for (const RaceDataText* text : {&recording.text, &recording.textAtEnd}) {
        Du3::Pointer<RaceData> run = DecodeRaceData(*text);
        ASSERT_NE(run.Get(), nullptr);
        EXPECT_EQ(run->GetRunState(), RUN_STATE_FINISHED);
        EXPECT_EQ(run->GetRaceTimeMs(), recording.results.raceTime);
        EXPECT_EQ(run->GetRaceTimeMs(), recording.results.checkpointTimes.back());
        EXPECT_EQ(run->GetDistance(), recording.results.distance);
        const Replayed replayed = Replay(*text);
        EXPECT_EQ(replayed.results.runState, RUN_STATE_FINISHED);
        EXPECT_EQ(replayed.results.raceTime, run->GetRaceTimeMs());
        EXPECT_EQ(replayed.results.distance, run->GetDistance());
        EXPECT_EQ(replayed.results.topSpeed, run->GetTopSpeed());
    }
}

// The shared replay state (the headless replay's and the TV mode's) says in one line when a replay
// ends otherwise than its record states: a record this build cannot reproduce.
TEST(SkierReplayTest, AReplayThatDisagreesWithItsRecordSaysSoInOneLine)
{
    const Recording& recording = TheRecording();
    const struct {
        const char* what;
        int shiftMs;
        int lines;
    } cases[] = {{"as recorded", 0, 0}, {"stating a later finish", 2772, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Du3::Pointer<RaceData> run = DecodeRaceData(recording.text);
        ASSERT_NE(run.Get(), nullptr);
        run->SetRaceTimeMs(run->GetRaceTimeMs() + c.shiftMs);
        CaptureLogger log;
        HeadlessRace race;
        StateRaceReplay replaying(&race);
        replaying.SetRuns(run, nullptr);
        race.SetState(&replaying);
        Avatar* replay = replaying.GetFirstReplaySkier();
        ASSERT_NE(replay, nullptr);
        for (int i = 0; replay->GetRunState() != RUN_STATE_STOPPED && i < 20000; ++i)
            race.Update(0.1);
        for (int i = 0; i < 10; ++i)
            race.Update(0.1);
        int lines = 0;
        for (const std::wstring& line : log.Lines())
            lines += line.find(L"does not reproduce") != std::wstring::npos;
        EXPECT_EQ(lines, c.lines);
        if (c.lines) {
            EXPECT_EQ(log.CountText(L"replay ended at " + std::to_wstring(recording.results.raceTime) +
                                    L" ms in run state 0 where its record states " +
                                    std::to_wstring(run->GetRaceTimeMs()) +
                                    L" ms in run state 0: this build does not reproduce the record"),
                      1);
        }
        race.SetState(nullptr);
    }
}

} // namespace
