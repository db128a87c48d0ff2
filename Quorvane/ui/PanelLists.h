#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>

// The panel's lists: incident cards with their item rows, and the provider grid. Each takes a
// whole new list on every change and announces only what differs: changed rows when the same
// keys come in the same order, a reset otherwise, nothing when nothing changed. So QML keeps
// the delegates of rows that stayed.

struct CardItemRow
{
    QString title;
    QString pill;
    QColor colour;
    QString address;
    QString accessibleName;

    friend bool operator==(const CardItemRow &, const CardItemRow &) = default;
};

struct CardRow
{
    QString key;
    QString name;
    QString count;
    QColor colour;
    QString accessibleName;
    QString accessibleDescription;
    QList<CardItemRow> items;
    bool showsMore = false;
    QString more;

    friend bool operator==(const CardRow &, const CardRow &) = default;
};

struct GridCell
{
    QString key;
    QString name;
    QColor dot;
    QString tooltip;
    QString page;
    QString stateInWords;

    friend bool operator==(const GridCell &, const GridCell &) = default;
};

// The models are not final: QML's type registration wraps default-constructible types.

// The item rows of one card; they have no identity of their own, so they are matched by position.
class CardItemListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { TitleRole = Qt::UserRole, PillRole, ColourRole, AddressRole, AccessibleNameRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<CardItemRow> &rows);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<CardItemRow> m_rows;
};

class CardListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KeyRole = Qt::UserRole,
        NameRole,
        CountRole,
        ColourRole,
        AccessibleNameRole,
        AccessibleDescriptionRole,
        ItemsRole,
        ShowsMoreRole,
        MoreRole,
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<CardRow> &rows);
    [[nodiscard]] const QList<CardRow> &rows() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<CardRow> m_rows;
    // One per card, owned by this model.
    QList<CardItemListModel *> m_items;
};

class ProviderGridModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole, NameRole, DotRole, TooltipRole, PageRole, StateInWordsRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<GridCell> &rows);
    [[nodiscard]] const QList<GridCell> &rows() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<GridCell> m_rows;
};
