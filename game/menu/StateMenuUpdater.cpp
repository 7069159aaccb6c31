#include "game/menu/StateMenuUpdater.h"

#include "game/app/Game.h"
#include "game/app/GameGui.h"
#include "game/app/GameProfile.h"
#include "game/menu/MenuMode.h"
#include "game/menu/StateMenuEditData.h"
#include "game/menu/StateMenuLogin.h"
#include "game/menu/StateMenuOptionsPlayer.h"
#include "game/menu/StateMenuPlay.h"
#include "platform/engine/KroSystem.h"
#include "platform/engine/TaskManager.h"
#include "platform/network/UpdateQuery.h"
#include "runtime/Log.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

namespace {

void SleepMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

StateMenuUpdater::Sleeper gSleeper = &SleepMilliseconds;

// The absolute path of the running program, for the updater to start it again once it is done.
String OwnProgramPath()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? String(path, static_cast<size_t>(length)) : String();
}

} // namespace

const Du3::Rtti StateMenuUpdater::TYPE("Du3.StateMenuUpdater", &StateMenuMode::TYPE);

void StateMenuUpdater::SetSleeper(Sleeper sleeper)
{
    gSleeper = sleeper ? sleeper : &SleepMilliseconds;
}

StateMenuUpdater::StateMenuUpdater(MenuMode* mode) : StateMenuMode(mode) {}

StateMenuUpdater::~StateMenuUpdater()
{
    DropQuery();
}

const Du3::Rtti& StateMenuUpdater::GetType() const
{
    return TYPE;
}

void StateMenuUpdater::NotifyActivation(ModeState* previous)
{
    StateMenuMode::NotifyActivation(previous);
    if (GameGui* gui = GetGui())
        gui->SetTranslation("networkbox_message", "message_updater");
    OpenBox("networkbox");
    // A check that ended without finding the client up to date is tried again; one that did
    // find it stays the run's answer.
    if (mDone && mLastCheck != UpdateQuery::STATE_UP_TO_DATE) {
        mDone = false;
        mLastCheck = 0;
    }
    if (!mDone)
        DropQuery();
    if (!mspQuery) {
        static TaskManager noTasks;
        TaskManager* tasks = KroSystem::mpSystem && KroSystem::mpSystem->mpTaskManager ? KroSystem::mpSystem->mpTaskManager
                                                                                         : &noTasks;
        mspQuery = UpdateQuery::Check(kCheckCommandLine, *tasks);
    }
    // Restarting the state keeps where it was entered from.
    if (previous != this)
        mpPrevious = previous;
}

void StateMenuUpdater::Update(double dt)
{
    StateMenuMode::Update(dt);
    if (!mspQuery || mDone)
        return;
    mLastCheck = mspQuery->GetState();
    switch (mLastCheck) {
    case UpdateQuery::STATE_PENDING:
        gSleeper(kPollSleepMilliseconds);
        return;
    case UpdateQuery::STATE_UP_TO_DATE: {
        mDone = true;
        const String hash = mspQuery->GetVersionHash();
        LogInfo("setting version hash %s", hash.c_str());
        if (Game* game = Game::Get())
            game->SetVersionHash(hash);
        MoveOn();
        return;
    }
    default:
        mDone = true;
        CloseTopDialog();
        // Without an update server in reach the box says so; any other failure is the check's.
        if (GameGui* gui = GetGui())
            gui->SetTranslation("updater_error_message", mLastCheck == UpdateQuery::STATE_OFFLINE
                                                             ? "message_updater_offline"
                                                             : "message_updater_error");
        OpenBox("updater_error");
        return;
    }
}

void StateMenuUpdater::MoveOn()
{
    MenuMode* menu = GetMode();
    if (mpPrevious && mpPrevious->IsDerived(StateMenuOptionsPlayer::TYPE)) {
        menu->SetState(menu->GetEditDataState());
        return;
    }
    const GameProfile* profile = GetProfile();
    if (profile && profile->IsRegistered())
        menu->SetState(menu->GetStartByKind());
    else
        menu->SetState(menu->GetLoginState());
}

void StateMenuUpdater::NotifyElementAction(GuiElement* element)
{
    MenuMode* menu = GetMode();
    if (Is(element, "cancel")) {
        DropQuery();
        menu->SetState(mpPrevious ? mpPrevious : static_cast<ModeState*>(menu->GetPlayState()));
    } else if (Is(element, "update")) {
        StartUpdater();
    }
    // The update check passes every action on to the default handling as well.
    StateMenuMode::NotifyElementAction(element);
}

void StateMenuUpdater::StartUpdater()
{
    // The updater needs its mode: it updates the installation and then starts this game again.
    TArray<String> arguments;
    for (const auto& [flag, value] : UpdateQuery::GetUpdaterOptions()) {
        arguments.Append(flag);
        arguments.Append(value);
    }
    arguments.Append("-execute");
    arguments.Append(OwnProgramPath());
    std::error_code error;
    const std::filesystem::path program =
        std::filesystem::absolute(KroSystem::GetFileIO().GetFullPath(kUpdaterProgram), error);
    if (error || !KroSystem::StartProgram(String(program.string()), arguments)) {
        LogError("could not start %s: the game goes on", kUpdaterProgram);
        return;
    }
    KroSystem::Shutdown(0, "starting Updater.exe");
}

void StateMenuUpdater::DropQuery()
{
    if (mspQuery)
        mspQuery->Cancel();
    mspQuery.reset();
}
