#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QtPlugin>
#include <memory>

class GearMenu;
class PanelModel;
class QQuickWindow;
class QWindow;

// The panel's Qt Quick side lives in a module of its own, which the tray app loads the first
// time the panel shows (see PanelModule): an app that stays an icon all day never maps Qt Quick
// and QML. These two interfaces are all the app sees of it. The module finds the app's types
// (the model, its lists and values, the gear menu) in the executable, which exports its symbols.

// One panel window with its QML engine, hidden until the app shows it. Destroying it gives back
// the window, the engine and everything they hold.
class PanelView
{
public:
    virtual ~PanelView() = default;

    [[nodiscard]] virtual QWindow *window() const = 0;
    // The same window as Qt Quick's type, for code that links Qt Quick (tests, benchmarks).
    [[nodiscard]] virtual QQuickWindow *quickWindow() const = 0;
};

// Draws one of our symbols, tinted: the module draws with the app's own painter.
using SymbolPainter = QImage (*)(const QString &name, int size, const QColor &tint, qreal devicePixelRatio);

class PanelViewFactory
{
public:
    virtual ~PanelViewFactory() = default;

    // A panel window showing `model`, whose gear button opens `gearMenu`; both outlive it.
    [[nodiscard]] virtual std::unique_ptr<PanelView> create(PanelModel *model, GearMenu *gearMenu,
                                                            SymbolPainter symbols) = 0;
};

#define PanelViewFactory_iid QUORVANE_PANEL_IID
Q_DECLARE_INTERFACE(PanelViewFactory, PanelViewFactory_iid)
