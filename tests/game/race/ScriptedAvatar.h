#pragma once

#include "game/physics/Avatar.h"
#include "game/physics/RaceData.h"
#include "game/race/RaceMode.h"
#include "game/race/StateRaceStarting.h"
#include "platform/engine/Event.h"

#include <functional>
#include <string>
#include <vector>

// A skier without a body for the race's tests: it answers the steps it is told are due, counts
// its steps and frame updates, remembers the alpha and sound level it got, stands where it is
// put, and may run a script at each step (posting events as a skier does).
class ScriptedAvatar : public Avatar {
public:
    // A racing skier of the race, or a replaying one when recorded is given.
    explicit ScriptedAvatar(RaceMode* race, RaceData* recorded = nullptr, std::vector<std::string>* deaths = nullptr,
                            std::string name = "skier")
        : Avatar(race, new RaceData(nullptr, 3, 2, 0, 0), recorded), mDeaths(deaths), mName(std::move(name))
    {
    }
    ~ScriptedAvatar() override
    {
        if (mDeaths)
            mDeaths->push_back(mName);
    }

    void SetKey(int, bool) override {}
    void StartRun() override { ++starts; }
    int GetStepsDue(double time) override
    {
        ++stepQuestions;
        lastStepsTime = time;
        return stepsDue;
    }
    void Step() override
    {
        ++steps;
        if (onStep)
            onStep(*this);
    }
    void UpdateFrame(double) override { ++frames; }
    void SetPose(const Matrix3&, const Vector3& position) override { mPosition = position; }
    int GetSpeed() override { return 0; }
    Vector3 GetVelocity() override { return velocity; }
    void SetAlpha(float value) override { alpha = value; }
    void SetSoundLevel(float level) override { soundLevel = level; }
    void Reserved() override {}
    void OnTrackStep(const Vector3&, const Vector3&, double, double) override {}
    int SelectCameraMode(int mode) override { return mode; }
    int GetCameraMode() override { return 0; }
    Du3::Camera* GetActiveCamera() override { return activeCamera; }
    Du3::Camera* GetReplayCamera() override { return replayCamera; }
    Du3::Node* GetNode() override { return nullptr; }
    Vector3 GetPosition() override { return mPosition; }

    void Place(const Vector3& position) { mPosition = position; }
    const std::string& Name() const { return mName; }

    int stepsDue = 0;
    int stepQuestions = 0;
    double lastStepsTime = -1.0;
    int steps = 0;
    int starts = 0;
    int frames = 0;
    float alpha = -1.0f;
    float soundLevel = -1.0f;
    Vector3 velocity;
    Du3::Camera* activeCamera = nullptr;
    Du3::Camera* replayCamera = nullptr;
    std::function<void(ScriptedAvatar&)> onStep;

private:
    std::vector<std::string>* mDeaths;
    std::string mName;
    Vector3 mPosition;
};

// A race mode whose skiers the test adds, and which notes the events it is handed.
class ScriptedRace : public RaceMode {
public:
    // Loading ends in a start state that does nothing.
    void EnterStartState() override
    {
        ++startStates;
        SetState(&starting);
    }
    bool HandleEvent(const Event& event) override
    {
        handled.push_back(event.GetType().GetName());
        if (onEvent)
            onEvent(event);
        return RaceMode::HandleEvent(event);
    }
    ScriptedAvatar* Add(ScriptedAvatar* skier) { return static_cast<ScriptedAvatar*>(AddSkier(skier)); }
    ScriptedAvatar* AddSkier(const char* name = "skier", std::vector<std::string>* deaths = nullptr)
    {
        return Add(new ScriptedAvatar(this, nullptr, deaths, name));
    }
    // The replay skiers the shared replay state asks for are scripted too.
    Avatar* CreateReplaySkier(RaceData* raceData, bool) override
    {
        auto* skier = new ScriptedAvatar(this, raceData, nullptr, "replay");
        skier->stepsDue = replayStepsDue;
        return Add(skier);
    }
    using RaceMode::AddSkier;

    StateRaceStarting starting{this};
    int startStates = 0;
    int replayStepsDue = 0;
    // The type names of the events handed to the mode, in order.
    std::vector<std::string> handled;
    std::function<void(const Event&)> onEvent;
};
