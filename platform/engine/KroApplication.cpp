/*
 * Default behaviour of the application hooks: the start-up steps accept, the factories return
 * null, and the per-frame hooks do nothing. Events and GUI actions go to the current mode, which
 * SetMode switches by deactivating the old mode before activating the new one.
 */
#include "platform/engine/KroApplication.h"

#include "platform/engine/AppConfig.h"
#include "platform/engine/Mode.h"

KroApplication::KroApplication() = default;

KroApplication::~KroApplication()
{
    delete mpAppConfig;
}

bool KroApplication::PreStartup(FileIO&, Command&)
{
    return true;
}

bool KroApplication::Startup()
{
    return true;
}

bool KroApplication::PostStartup(Command&)
{
    return true;
}

bool KroApplication::IsFirstStart()
{
    return mFirstStart;
}

Mode* KroApplication::GetCurrentMode()
{
    return mpCurrentMode;
}

GuiSystem* KroApplication::CreateGuiSystem()
{
    return nullptr;
}

StringTable* KroApplication::CreateStringTable(FileIO&)
{
    return nullptr;
}

void KroApplication::Idle() {}

void KroApplication::HeartBeat(double) {}

bool KroApplication::HandleEvent(const Event& event)
{
    Mode* mode = GetCurrentMode();
    // False when no mode is current, so the event stays unconsumed.
    return mode && mode->HandleEvent(event);
}

void KroApplication::NotifyElementAction(GuiElement* element)
{
    if (Mode* mode = GetCurrentMode())
        mode->NotifyElementAction(element);
}

bool KroApplication::ExpandPlaceholders(std::wstring&)
{
    return true;
}

void KroApplication::Load(::Texture&, int) {}

void KroApplication::SetMode(Mode* mode)
{
    if (mpCurrentMode)
        mpCurrentMode->NotifyDeactivation();
    mpCurrentMode = mode;
    if (mode)
        mode->NotifyActivation();
}

void KroApplication::SetAppConfig(AppConfig* config)
{
    // Storing the same configuration again must not delete it, or the kept pointer would dangle.
    if (config != mpAppConfig)
        delete mpAppConfig;
    mpAppConfig = config;
}
