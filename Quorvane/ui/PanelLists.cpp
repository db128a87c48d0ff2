/*
 * Holds the rows behind the panel's lists and gives them to QML by role. Each setRows() goes
 * through replace(), which compares the new rows with the old ones and picks silence, single
 * dataChanged signals or a full reset. The card model also keeps one item model per card, at the
 * same index as its row, and passes each card's items on to it.
 */
#include "ui/PanelLists.h"

namespace {

// Replaces `rows` by `next` and tells the model's views what changed. `sameRow` says whether
// two rows are the same entry (possibly with other values); `changed` is called for each
// entry whose values changed when the entries are the same as before.
template <typename Row, typename SameRow, typename Changed>
void replace(QAbstractListModel *model, QList<Row> &rows, const QList<Row> &next, SameRow sameRow, Changed changed,
             auto beginReset, auto endReset)
{
    if (rows == next)
        return;
    // Order counts as well as content: keys A, B arriving as B, A are not the same entries, so the
    // model resets.
    const bool sameEntries = rows.size() == next.size() && std::equal(rows.begin(), rows.end(), next.begin(), sameRow);
    if (!sameEntries) {
        // Views must be told before the rows change and again after it. The card model rebuilds
        // its item models inside endReset(), when `rows` already holds the new list.
        beginReset();
        rows = next;
        endReset();
        return;
    }
    for (qsizetype index = 0; index < rows.size(); ++index) {
        if (rows.at(index) == next.at(index))
            continue;
        // The row is stored first because `changed` reads it back from the model, and a view reads
        // it on dataChanged.
        rows[index] = next.at(index);
        changed(index);
        const QModelIndex at = model->index(int(index));
        Q_EMIT model->dataChanged(at, at);
    }
}

} // namespace

void CardItemListModel::setRows(const QList<CardItemRow> &rows)
{
    // Every pair counts as the same entry, so only the length decides: three rows replaced by
    // three others signal just the rows that differ, while three replaced by four reset the list.
    replace(
        this, m_rows, rows, [](const CardItemRow &, const CardItemRow &) { return true; }, [](qsizetype) {},
        [this] { beginResetModel(); }, [this] { endResetModel(); });
}

int CardItemListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CardItemListModel::data(const QModelIndex &index, int role) const
{
    // Turns away an invalid index, one from another model and a row past the end, so at() below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CardItemRow &row = m_rows.at(index.row());
    switch (role) {
    case TitleRole:
        return row.title;
    case PillRole:
        return row.pill;
    case ColourRole:
        return row.colour;
    case AddressRole:
        return row.address;
    case AccessibleNameRole:
        return row.accessibleName;
    default:
        return {};
    }
}

QHash<int, QByteArray> CardItemListModel::roleNames() const
{
    return {{TitleRole, "title"},
            {PillRole, "pill"},
            {ColourRole, "colour"},
            {AddressRole, "address"},
            {AccessibleNameRole, "accessibleName"}};
}

void CardListModel::setRows(const QList<CardRow> &rows)
{
    const auto sameCard = [](const CardRow &a, const CardRow &b) { return a.key == b.key; };
    // The card keeps its item model and only the rows in it change, so a view bound to that model
    // stays bound. Unchanged items cause no signal there.
    const auto itemsChanged = [this](qsizetype index) { m_items.at(index)->setRows(m_rows.at(index).items); };
    const auto endReset = [this] {
        // The views let go of the old item lists during the reset.
        for (CardItemListModel *items : std::as_const(m_items))
            items->deleteLater();
        m_items.clear();
        // The new item models must be complete before endResetModel(), because views then ask for
        // ItemsRole, which reads m_items at the card's row.
        for (const CardRow &row : std::as_const(m_rows)) {
            auto *items = new CardItemListModel(this);
            items->setRows(row.items);
            m_items.append(items);
        }
        endResetModel();
    };
    replace(
        this, m_rows, rows, sameCard, itemsChanged, [this] { beginResetModel(); }, endReset);
}

int CardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CardListModel::data(const QModelIndex &index, int role) const
{
    // One check serves both lists, since m_items has an entry for each row of m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CardRow &row = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return row.key;
    case NameRole:
        return row.name;
    case CountRole:
        return row.count;
    case ColourRole:
        return row.colour;
    case AccessibleNameRole:
        return row.accessibleName;
    case AccessibleDescriptionRole:
        return row.accessibleDescription;
    case ItemsRole:
        return QVariant::fromValue(m_items.at(index.row()));
    case ShowsMoreRole:
        return row.showsMore;
    case MoreRole:
        return row.more;
    default:
        return {};
    }
}

QHash<int, QByteArray> CardListModel::roleNames() const
{
    return {{KeyRole, "key"},
            {NameRole, "name"},
            {CountRole, "count"},
            {ColourRole, "colour"},
            {AccessibleNameRole, "accessibleName"},
            {AccessibleDescriptionRole, "accessibleDescription"},
            {ItemsRole, "items"},
            {ShowsMoreRole, "showsMore"},
            {MoreRole, "more"}};
}

void ProviderGridModel::setRows(const QList<GridCell> &rows)
{
    // The key is the identity, so a new dot or tooltip updates its cell in place, while an added,
    // removed or moved provider resets the grid.
    replace(
        this, m_rows, rows, [](const GridCell &a, const GridCell &b) { return a.key == b.key; }, [](qsizetype) {},
        [this] { beginResetModel(); }, [this] { endResetModel(); });
}

int ProviderGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProviderGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GridCell &cell = m_rows.at(index.row());
    switch (role) {
    case KeyRole:
        return cell.key;
    case NameRole:
        return cell.name;
    case DotRole:
        return cell.dot;
    case TooltipRole:
        return cell.tooltip;
    case PageRole:
        return cell.page;
    case StateInWordsRole:
        return cell.stateInWords;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProviderGridModel::roleNames() const
{
    // These names are what QML delegates bind to; renaming one here breaks the bindings that use
    // it.
    return {{KeyRole, "key"},         {NameRole, "name"}, {DotRole, "dot"},
            {TooltipRole, "tooltip"}, {PageRole, "page"}, {StateInWordsRole, "stateInWords"}};
}
