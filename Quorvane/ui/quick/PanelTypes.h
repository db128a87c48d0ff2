#pragma once

#include "ui/GearMenu.h"
#include "ui/PanelLists.h"
#include "ui/PanelModel.h"
#include "ui/PanelParts.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

// The app's types as the panel's QML sees them, in its module Quorvane.Panel. They are compiled
// into the executable, which links no QML; they are registered here, in the panel's module.
// A type the QML is to know by name needs its line here.

struct PanelModelForeign
{
    Q_GADGET
    QML_FOREIGN(PanelModel)
    QML_NAMED_ELEMENT(Panel)
    QML_SINGLETON

public:
    // The model of the panel whose engine this is: the panel makes its engine a child of its model.
    static PanelModel *create(QQmlEngine *engine, QJSEngine *);
};

namespace PanelSectionForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(PanelSection)
QML_NAMED_ELEMENT(PanelSection)
} // namespace PanelSectionForeign

struct CardItemListModelForeign
{
    Q_GADGET
    QML_FOREIGN(CardItemListModel)
    QML_NAMED_ELEMENT(CardItemListModel)
    QML_UNCREATABLE("Made by the panel")
};

struct CardListModelForeign
{
    Q_GADGET
    QML_FOREIGN(CardListModel)
    QML_NAMED_ELEMENT(CardListModel)
    QML_UNCREATABLE("Made by the panel")
};

struct ProviderGridModelForeign
{
    Q_GADGET
    QML_FOREIGN(ProviderGridModel)
    QML_NAMED_ELEMENT(ProviderGridModel)
    QML_UNCREATABLE("Made by the panel")
};

struct GearMenuForeign
{
    Q_GADGET
    QML_FOREIGN(GearMenu)
    QML_NAMED_ELEMENT(GearMenu)
    QML_UNCREATABLE("Made by the panel window")
};

struct ControlColoursForeign
{
    Q_GADGET
    QML_FOREIGN(ControlColours)
    QML_VALUE_TYPE(controlColours)
};

struct ThemeForeign
{
    Q_GADGET
    QML_FOREIGN(Theme)
    QML_VALUE_TYPE(theme)
};

struct PanelTextsForeign
{
    Q_GADGET
    QML_FOREIGN(PanelTexts)
    QML_VALUE_TYPE(panelTexts)
};

struct PanelHeaderForeign
{
    Q_GADGET
    QML_FOREIGN(PanelHeader)
    QML_VALUE_TYPE(panelHeader)
};

struct SignInStateForeign
{
    Q_GADGET
    QML_FOREIGN(SignInState)
    QML_VALUE_TYPE(signInState)
};

struct ErrorBannerStateForeign
{
    Q_GADGET
    QML_FOREIGN(ErrorBannerState)
    QML_VALUE_TYPE(errorBannerState)
};

struct UpdateBarStateForeign
{
    Q_GADGET
    QML_FOREIGN(UpdateBarState)
    QML_VALUE_TYPE(updateBarState)
};

struct FooterStateForeign
{
    Q_GADGET
    QML_FOREIGN(FooterState)
    QML_VALUE_TYPE(footerState)
};
