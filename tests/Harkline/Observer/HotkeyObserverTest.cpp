#include "Harkline/Observer/Hotkey/HotkeyObserver.hpp"

#include <gtest/gtest.h>

namespace { namespace TAVRO_TEST_FILE {

using harkline::HotkeyObserver;
using harkline::KeyboardHotkey;
using harkline::KeyboardKey;
using harkline::KeyboardModifier;
using platform::display::FakeHotkeyService;
using platform::display::HotkeyIdentifier;
namespace HotkeyStatus = platform::display::HotkeyStatus;
using Definition = HotkeyObserver::Definition;
using DefinitionError = Definition::Error;

const KeyboardHotkey commandShiftFive(KeyboardKey::five, KeyboardModifier::commandKey | KeyboardModifier::shiftKey);
const KeyboardHotkey commandShiftSix(KeyboardKey::six, KeyboardModifier::commandKey | KeyboardModifier::shiftKey);

bool press(FakeHotkeyService& service, KeyboardHotkey hotkey)
{
    return service.press(hotkey.key.rawValue, hotkey.modifier.rawValue);
}

class HotkeyObserverTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeHotkeyService> service = FakeHotkeyService::make();
};

TEST_F(HotkeyObserverTest, IdentifiersStartAtZeroAndEveryRegistrationTakesANewOne)
{
    auto observer = HotkeyObserver::make(true, service);
    observer->add(commandShiftFive, [] {}).add(commandShiftSix, [] {});
    const auto& definitions = observer->definitions();
    ASSERT_EQ(definitions.size(), 2u);
    EXPECT_EQ(definitions[0]->hotkeyIdentifier(), (HotkeyIdentifier { 0, 0 }));
    EXPECT_EQ(definitions[1]->hotkeyIdentifier(), (HotkeyIdentifier { 0, 1 }));
    EXPECT_TRUE(definitions[0]->hotkeyReference());

    definitions[0]->ignore(true);
    EXPECT_TRUE(definitions[0]->isActive());
    EXPECT_TRUE(definitions[0]->isIgnored());
    EXPECT_FALSE(definitions[0]->hotkeyIdentifier());
    EXPECT_FALSE(service->isRegistered(23, 768));

    definitions[0]->unignore();
    EXPECT_EQ(definitions[0]->hotkeyIdentifier(), (HotkeyIdentifier { 0, 2 }));
    EXPECT_TRUE(service->isRegistered(23, 768));

    observer->deactivate().activate();
    EXPECT_EQ(definitions[0]->hotkeyIdentifier(), (HotkeyIdentifier { 0, 3 }));
    EXPECT_EQ(definitions[1]->hotkeyIdentifier(), (HotkeyIdentifier { 0, 4 }));
}

TEST_F(HotkeyObserverTest, PressesReachTheMatchingHandlerOnlyWhileActive)
{
    std::vector<KeyboardHotkey> pressed;
    auto observer = HotkeyObserver::make(false, service);
    observer->add(commandShiftFive, [&](KeyboardHotkey hotkey) { pressed.push_back(hotkey); });
    observer->add(commandShiftSix, [&](KeyboardHotkey hotkey) { pressed.push_back(hotkey); });
    EXPECT_FALSE(observer->definitions()[0]->isActive());
    EXPECT_FALSE(press(*service, commandShiftFive));

    observer->activate();
    EXPECT_TRUE(press(*service, commandShiftSix));
    EXPECT_EQ(pressed, std::vector { commandShiftSix });

    observer->deactivate();
    EXPECT_EQ(service->registrationCount(), 0u);
    EXPECT_EQ(service->handlerCount(), 0u);
    EXPECT_EQ(observer->definitions().size(), 2u);
    EXPECT_FALSE(press(*service, commandShiftFive));
    EXPECT_EQ(pressed.size(), 1u);
}

TEST_F(HotkeyObserverTest, RegistrationFailuresAreStoredNotThrown)
{
    struct Row {
        std::int32_t status;
        bool takenElsewhere;
        DefinitionError expected;
    };
    const Row rows[] = {
        { 0, true, DefinitionError(DefinitionError::Kind::hotkeyAlreadyRegistered) },
        { HotkeyStatus::hotkeyExists, false, DefinitionError(DefinitionError::Kind::hotkeyAlreadyRegistered) },
        { HotkeyStatus::internalError, false,
            DefinitionError(DefinitionError::Kind::cannotRegisterHotkey, HotkeyStatus::internalError) },
        { -1, false, DefinitionError(DefinitionError::Kind::cannotRegisterHotkey, -1) },
    };
    for (const auto& row : rows) {
        auto fake = FakeHotkeyService::make();
        if (row.takenElsewhere)
            fake->takeByAnotherProgram(23, 768);
        else
            fake->failNextRegistration(row.status);
        auto observer = HotkeyObserver::make(true, fake);
        observer->add(commandShiftFive, [] {});
        const auto& definition = observer->definitions().front();
        EXPECT_FALSE(definition->isActive());
        EXPECT_FALSE(definition->hotkeyIdentifier());
        ASSERT_TRUE(definition->error());
        EXPECT_EQ(*definition->error(), row.expected);
        EXPECT_FALSE(observer->error());
        EXPECT_TRUE(observer->isActive());
    }
}

TEST_F(HotkeyObserverTest, SwitchingToTheCurrentStateKeepsAStoredError)
{
    auto definition = Definition::make(commandShiftFive, [] {}, service);
    service->failNextRegistration(HotkeyStatus::internalError);
    definition->activate();
    ASSERT_TRUE(definition->error());
    definition->deactivate();
    definition->ignore(false);
    EXPECT_TRUE(definition->error());
    definition->activate();
    EXPECT_FALSE(definition->error());
    EXPECT_TRUE(definition->isActive());

    service->failNextUnregistration(-7);
    definition->deactivate();
    EXPECT_TRUE(definition->isActive());
    EXPECT_EQ(*definition->error(), DefinitionError(DefinitionError::Kind::cannotUnregisterHotkey, -7));
    definition->activate(true);
    EXPECT_TRUE(definition->error());
}

TEST_F(HotkeyObserverTest, InvalidStoredHotkeysNeverRegister)
{
    const KeyboardHotkey rows[] = {
        KeyboardHotkey(-1),
        KeyboardHotkey(KeyboardKey(52), KeyboardModifier::commandKey),
        KeyboardHotkey(KeyboardKey::function, KeyboardModifier::commandKey),
        KeyboardHotkey(KeyboardKey::five, KeyboardModifier(256 | 8192)),
        KeyboardHotkey(KeyboardKey(4000), KeyboardModifier::commandKey),
    };
    for (auto hotkey : rows) {
        auto observer = HotkeyObserver::make(true, service);
        observer->add(hotkey, [] {});
        const auto& definition = observer->definitions().front();
        ASSERT_TRUE(definition->error()) << hotkey.rawValue();
        EXPECT_EQ(*definition->error(), DefinitionError(DefinitionError::Kind::cannotRegisterHotkey,
                                            HotkeyStatus::hotkeyInvalid));
    }
    EXPECT_EQ(service->registrationCount(), 0u);
}

TEST_F(HotkeyObserverTest, HandlerInstallationFailuresStayInTheObserver)
{
    service->failNextHandlerInstallation(-1);
    auto observer = HotkeyObserver::make(false, service);
    observer->add(commandShiftFive, [] {});
    observer->activate();
    EXPECT_FALSE(observer->isActive());
    EXPECT_EQ(observer->error(), HotkeyObserver::Error(HotkeyObserver::Error::Kind::cannotInstallUPP));
    EXPECT_FALSE(observer->definitions()[0]->isActive());

    observer->activate();
    EXPECT_TRUE(observer->isActive());
    EXPECT_FALSE(observer->error());

    service->failNextHandlerRemoval(-1);
    observer->deactivate();
    EXPECT_TRUE(observer->isActive());
    EXPECT_EQ(observer->error(), HotkeyObserver::Error(HotkeyObserver::Error::Kind::cannotUninstallUPP));
    EXPECT_FALSE(observer->definitions()[0]->isActive());
}

TEST_F(HotkeyObserverTest, RemoveByHotkeyMatchesTheIntegerForm)
{
    auto observer = HotkeyObserver::make(true, service);
    auto withCapsLock = commandShiftFive;
    withCapsLock.modifier.insert(KeyboardModifier::capsLockKey);
    observer->add(commandShiftFive, [] {});
    observer->add(commandShiftSix, [] {});
    observer->remove(withCapsLock);
    EXPECT_EQ(observer->definitions().size(), 2u);
    observer->remove(KeyboardHotkey(50331671));
    ASSERT_EQ(observer->definitions().size(), 1u);
    EXPECT_EQ(observer->definitions()[0]->hotkey(), commandShiftSix);
    EXPECT_FALSE(service->isRegistered(23, 768));
}

TEST_F(HotkeyObserverTest, RemovingAStrangerLeavesItsState)
{
    auto observer = HotkeyObserver::make(true, service);
    auto stranger = Definition::make(commandShiftFive, [] {}, service);
    stranger->activate();
    observer->remove(stranger);
    EXPECT_TRUE(stranger->isActive());
    EXPECT_TRUE(service->isRegistered(23, 768));
}

TEST_F(HotkeyObserverTest, ReleasedDefinitionsUnregister)
{
    auto observer = HotkeyObserver::make(true, service);
    observer->add(commandShiftFive, [] {});
    EXPECT_EQ(service->registrationCount(), 1u);
    observer.reset();
    EXPECT_EQ(service->registrationCount(), 0u);
    EXPECT_EQ(service->handlerCount(), 0u);
}

TEST_F(HotkeyObserverTest, HandlersMayChangeTheDefinitionsDuringAPress)
{
    auto observer = HotkeyObserver::make(true, service);
    int calls = 0;
    std::weak_ptr<HotkeyObserver> weak = observer;
    observer->add(commandShiftFive, [&, weak] {
        ++calls;
        if (auto strong = weak.lock())
            strong->remove(commandShiftFive).add(commandShiftSix, [] {});
    });
    EXPECT_TRUE(press(*service, commandShiftFive));
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(observer->definitions().size(), 1u);
    EXPECT_EQ(observer->definitions()[0]->hotkey(), commandShiftSix);
}

}}
