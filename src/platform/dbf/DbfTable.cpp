// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbf/DbfTable.h"

#include "platform/files/FileUtil.h"
#include "platform/text/TextCodec.h"

#include <cstring>
#include <utility>

namespace dbf {

DbfTable::DbfTable() = default;

DbfTable::~DbfTable()
{
    close();
}

bool DbfTable::create(const QString& path, Level level, const QList<FieldDef>& fields,
                      const QString& password, QString* error)
{
    return DbfFile::create(path, level, fields, password, error);
}

bool DbfTable::open(const QString& path, const QString& password)
{
    close();
    if (!m_file.open(path, password))
        return false;
    // Room for the record as text (and one block more); fields are converted into their
    // places when asked.
    m_recordText.assign(size_t(m_file.header().recordLength) + 16, u'\0');
    first();
    m_file.setError(QString());
    return true;
}

void DbfTable::close()
{
    if (m_file.isOpen()) {
        m_file.endBulkAppend();
        if (m_lockedRecord)
            m_file.unlockRecord(m_lockedRecord);
    }
    m_file.close();
    m_state = State::Browse;
    m_visit.reset();
    m_pendingMemos.clear();
    m_lockedRecord = 0;
    m_filter.clear();
}

void DbfTable::setReadBufferSize(int bytes)
{
    m_file.setReadBufferSize(bytes);
}

const Field* DbfTable::fieldByName(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0) {
        m_file.setError(QStringLiteral("Таблица %1: нет поля %2").arg(m_file.path(), name));
        return nullptr;
    }
    return &fields().at(index);
}

std::uint32_t DbfTable::recordCount()
{
    if (isOpen())
        m_file.refreshCount();
    return m_file.recordCount();
}

bool DbfTable::isDeleted() const
{
    const QByteArray& record = m_visit.record();
    return !record.isEmpty() && record.at(0) == kDeletedFlag;
}

// --- Moving ----------------------------------------------------------------------------

bool DbfTable::readyToMove()
{
    if (!m_file.requireOpen())
        return false;
    cancel();
    return true;
}

bool DbfTable::first()
{
    return readyToMove() && m_visit.first();
}

bool DbfTable::last()
{
    return readyToMove() && m_visit.last();
}

bool DbfTable::next()
{
    return readyToMove() && m_visit.next();
}

bool DbfTable::prior()
{
    return readyToMove() && m_visit.prior();
}

bool DbfTable::setRecNo(std::uint32_t recno)
{
    return readyToMove() && m_visit.goTo(recno);
}

// --- Records read by number ------------------------------------------------------------

QList<std::uint32_t> DbfTable::visibleRecords()
{
    return m_visit.visibleRecords();
}

bool DbfTable::readRecord(std::uint32_t recno, QByteArray* record)
{
    if (!m_file.requireOpen())
        return false;
    if (recno < 1 || recno > m_file.recordCount())
        return fail(QStringLiteral("нет записи %1").arg(recno));
    return m_file.read(recno, record);
}

QString DbfTable::fieldText(QByteArrayView record, int index) const
{
    if (index < 0 || index >= fields().size() || record.size() != m_file.header().recordLength)
        return {};
    const Field& field = fields().at(index);
    if (IsMemoType(field.type)) {
        QByteArray content;
        QString reason;
        m_file.memo().read(RecordCodec::memoBlock(field, record), m_file.cipher(), &content,
                           &reason);
        return FromCp1251(content);
    }
    return FromCp1251(RecordCodec::storedValue(record.constData(), field));
}

QByteArrayView DbfTable::fieldBytes(QByteArrayView record, int index) const
{
    if (index < 0 || index >= fields().size() || record.size() != m_file.header().recordLength)
        return {};
    const Field& field = fields().at(index);
    if (IsMemoType(field.type))
        return {};
    return QByteArrayView(record.constData() + field.offset, field.width);
}

bool DbfTable::scanRecords(const std::function<bool(std::uint32_t, QByteArrayView)>& visit,
                           std::uint32_t from)
{
    return m_file.scanRecords(visit, from);
}

// --- Values ----------------------------------------------------------------------------

bool DbfTable::readMemo(const Field& field, QByteArray* content) const
{
    const int index = int(&field - fields().constData());
    const auto pending = m_pendingMemos.constFind(index);
    if (pending != m_pendingMemos.constEnd()) {
        *content = pending.value();
        return true;
    }
    QString reason;
    if (!m_file.memo().read(RecordCodec::memoBlock(field, m_visit.record()), m_file.cipher(),
                            content, &reason)) {
        m_file.setError(QStringLiteral("Таблица %1: %2").arg(m_file.path(), reason));
        content->clear();
        return false;
    }
    return true;
}

QString DbfTable::asString(int index) const
{
    QString value;
    asString(index, value);
    return value;
}

void DbfTable::asString(int index, QString& value) const
{
    const QByteArray& record = m_visit.record();
    if (index < 0 || index >= fields().size() || record.isEmpty()) {
        value.clear();
        return;
    }
    const Field& field = fields().at(index);
    if (IsMemoType(field.type)) {
        QByteArray content;
        readMemo(field, &content);
        FromCp1251(content, value);
        return;
    }
    // Room for the widest value at once, so that values of other lengths reuse it.
    if (value.capacity() < field.width)
        value.reserve(field.width);
    FromCp1251(RecordCodec::storedValue(record.constData(), field), value);
}

QStringView DbfTable::asStringView(int index) const
{
    const QByteArray& record = m_visit.record();
    if (index < 0 || index >= fields().size() || record.isEmpty())
        return {};
    const Field& field = fields().at(index);
    if (IsMemoType(field.type)) {
        // Most memos of a list are empty: no memo file read, no conversion for those.
        if (m_pendingMemos.isEmpty() && RecordCodec::memoBlock(field, record) == 0)
            return {};
        readMemo(field, &m_memoBytes);
        QString& text = m_memoTexts[index];
        FromCp1251(m_memoBytes, text);
        return text;
    }
    return RecordCodec::textView(record, field, m_recordText.data());
}

QString DbfTable::asString(const QString& name) const
{
    return asString(fieldIndex(name));
}

qint64 DbfTable::asInteger(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_visit.record().isEmpty())
        return 0;
    return RecordCodec::integerValue(m_visit.record().constData(), *field);
}

double DbfTable::asFloat(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_visit.record().isEmpty())
        return 0;
    return RecordCodec::floatValue(m_visit.record().constData(), *field);
}

QDate DbfTable::asDate(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_visit.record().isEmpty())
        return {};
    return RecordCodec::dateValue(m_visit.record(), *field);
}

bool DbfTable::asBool(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_visit.record().isEmpty())
        return false;
    return RecordCodec::boolValue(m_visit.record().constData(), *field);
}

QByteArray DbfTable::asBytes(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_visit.record().isEmpty())
        return {};
    if (IsMemoType(field->type)) {
        QByteArray content;
        readMemo(*field, &content);
        return content;
    }
    return RecordCodec::fieldBytes(m_visit.record(), *field);
}

bool DbfTable::isBlankValue(const QString& name) const
{
    const Field* field = fieldByName(name);
    if (!field || m_visit.record().isEmpty())
        return true;
    if (IsMemoType(field->type)) {
        const int index = int(field - fields().constData());
        if (m_pendingMemos.contains(index))
            return m_pendingMemos.value(index).isEmpty();
        return RecordCodec::memoBlock(*field, m_visit.record()) == 0;
    }
    return RecordCodec::isBlank(m_visit.record().constData(), *field);
}

// --- Editing ---------------------------------------------------------------------------

bool DbfTable::edit()
{
    if (!m_file.requireWritable())
        return false;
    if (m_state != State::Browse)
        return true;
    const std::uint32_t recno = m_visit.recno();
    if (recno == 0)
        return fail(QStringLiteral("нет текущей записи для изменения"));
    if (!m_file.lockRecord(recno))
        return false;
    m_lockedRecord = recno;
    // Edit what is in the file now, not what was read before the lock.
    m_file.invalidateBuffer();
    if (!m_visit.load(recno)) {
        m_file.unlockRecord(recno);
        m_lockedRecord = 0;
        return false;
    }
    m_state = State::Edit;
    return true;
}

bool DbfTable::append()
{
    if (!m_file.requireWritable())
        return false;
    cancel();
    m_visit.record() = QByteArray(m_file.header().recordLength, ' ');
    m_pendingMemos.clear();
    m_state = State::Insert;
    return true;
}

void DbfTable::cancel()
{
    if (m_state == State::Browse)
        return;
    const State was = m_state;
    m_state = State::Browse;
    m_pendingMemos.clear();
    if (m_lockedRecord) {
        m_file.unlockRecord(m_lockedRecord);
        m_lockedRecord = 0;
    }
    if (was == State::Insert && m_visit.recno() == 0)
        m_visit.clearRecord();
    else if (m_visit.recno())
        m_visit.load(m_visit.recno());
}

bool DbfTable::requireEditing(int field)
{
    if (!m_file.requireOpen())
        return false;
    if (field < 0)
        return false; // fieldByName has told why
    if (m_state == State::Browse)
        return fail(QStringLiteral("запись не открыта для изменения"));
    return true;
}

bool DbfTable::store(int index, const EncodedValue& value)
{
    if (value.memo)
        m_pendingMemos.insert(index, value.bytes);
    else
        RecordCodec::putFieldBytes(&m_visit.record(), fields().at(index), value.bytes);
    return true;
}

template <typename Encode> bool DbfTable::setValue(const QString& name, Encode encode)
{
    const Field* field = fieldByName(name);
    const int index = field ? int(field - fields().constData()) : -1;
    if (!requireEditing(index))
        return false;
    EncodedValue encoded;
    QString reason;
    if (!encode(*field, &encoded, &reason))
        return fail(reason);
    return store(index, encoded);
}

bool DbfTable::setString(const QString& name, const QString& value)
{
    return setValue(name, [&](const Field& field, EncodedValue* encoded, QString* error) {
        return RecordCodec::encodeString(field, value, encoded, error);
    });
}

bool DbfTable::setInteger(const QString& name, qint64 value)
{
    return setValue(name, [&](const Field& field, EncodedValue* encoded, QString* error) {
        return RecordCodec::encodeInteger(field, value, encoded, error);
    });
}

bool DbfTable::setFloat(const QString& name, double value)
{
    return setValue(name, [&](const Field& field, EncodedValue* encoded, QString* error) {
        return RecordCodec::encodeFloat(field, value, encoded, error);
    });
}

bool DbfTable::setDate(const QString& name, const QDate& value)
{
    return setValue(name, [&](const Field& field, EncodedValue* encoded, QString* error) {
        return RecordCodec::encodeDate(field, value, encoded, error);
    });
}

bool DbfTable::setBool(const QString& name, bool value)
{
    return setValue(name, [&](const Field& field, EncodedValue* encoded, QString* error) {
        return RecordCodec::encodeBool(field, value, encoded, error);
    });
}

bool DbfTable::setBytes(const QString& name, const QByteArray& value)
{
    return setValue(name, [&](const Field& field, EncodedValue* encoded, QString*) {
        *encoded = {value, IsMemoType(field.type)};
        return true;
    });
}

bool DbfTable::clearValue(const QString& name)
{
    return setValue(name, [](const Field& field, EncodedValue* encoded, QString*) {
        *encoded = RecordCodec::blank(field);
        return true;
    });
}

bool DbfTable::post()
{
    if (!m_file.requireWritable())
        return false;
    if (m_state == State::Browse)
        return true;
    const bool added = m_state == State::Insert;
    std::uint32_t recno = m_visit.recno();
    if (added) {
        if (!m_file.append(&m_visit.record(), &m_pendingMemos, &recno))
            return false;
    } else {
        if (!m_file.update(recno, &m_visit.record(), &m_pendingMemos))
            return false;
        m_file.unlockRecord(recno);
        m_lockedRecord = 0;
    }
    m_state = State::Browse;
    return m_visit.stored(recno, added);
}

bool DbfTable::deleteRecord()
{
    if (!m_file.requireWritable())
        return false;
    if (m_state == State::Insert) {
        // Deleting a record not yet stored just drops it.
        cancel();
        return true;
    }
    const std::uint32_t recno = m_visit.recno();
    if (recno == 0)
        return fail(QStringLiteral("нет текущей записи для удаления"));
    const bool wasEditing = m_state == State::Edit;
    if (!wasEditing && !edit())
        return false;
    m_pendingMemos.clear();
    m_visit.record()[0] = kDeletedFlag;
    const bool ok = m_file.write(recno, m_visit.record());
    m_file.unlockRecord(recno);
    m_lockedRecord = 0;
    m_state = State::Browse;
    return ok;
}

bool DbfTable::pack()
{
    if (!m_file.requireWritable())
        return false;
    cancel();
    if (!m_file.pack())
        return false;
    if (m_visit.isIndexed() && !m_visit.rebuildOrder())
        return false;
    first();
    return true;
}

bool DbfTable::beginBulkAppend()
{
    return m_file.beginBulkAppend();
}

bool DbfTable::endBulkAppend()
{
    return m_file.endBulkAppend();
}

bool DbfTable::abortBulkAppend()
{
    cancel();
    const bool ok = m_file.abortBulkAppend();
    if (m_visit.isIndexed())
        m_visit.rebuildOrder();
    first();
    return ok;
}

bool DbfTable::copyRecordTo(DbfTable& target)
{
    const QByteArray& record = m_visit.record();
    QByteArray& copy = target.m_visit.record();
    if (m_visit.recno() == 0 || target.state() == State::Browse)
        return fail(QStringLiteral("нечего копировать"));
    if (target.fields() == fields()) {
        // The same layout: the stored bytes as they are, the memos by their content.
        std::memcpy(copy.data() + 1, record.constData() + 1, size_t(record.size() - 1));
        for (int i = 0; i < fields().size(); ++i) {
            const Field& field = fields().at(i);
            if (!IsMemoType(field.type))
                continue;
            QByteArray content;
            if (!readMemo(field, &content))
                return false;
            RecordCodec::putFieldBytes(&copy, field, QByteArray());
            if (!content.isEmpty())
                target.m_pendingMemos.insert(i, content);
        }
        return true;
    }
    for (int i = 0; i < fields().size(); ++i) {
        const Field& field = fields().at(i);
        const int to = target.fieldIndex(field.name);
        if (to < 0)
            continue;
        const Field& other = target.fields().at(to);
        if (IsMemoType(field.type)) {
            QByteArray content;
            if (!readMemo(field, &content))
                return false;
            if (IsMemoType(other.type))
                target.m_pendingMemos.insert(to, content);
            else
                RecordCodec::putFieldBytes(&copy, other, content);
        } else if (static_cast<const FieldDef&>(field) == static_cast<const FieldDef&>(other)) {
            RecordCodec::putFieldBytes(&copy, other, RecordCodec::fieldBytes(record, field));
        } else if (!target.setString(other.name, asString(i))) {
            return fail(target.errorString());
        }
    }
    return true;
}

// --- Filters ---------------------------------------------------------------------------

bool DbfTable::setFilterExpression(const QString& expression)
{
    if (IsBlank(expression)) {
        setFilter(Filter());
        return true;
    }
    Filter parsed;
    QString reason;
    if (!ParseFilter(expression, &parsed, &reason)) {
        // Kept, so that switching the filter on reports it as the table's error.
        m_filter.setUnreadable(reason);
        return fail(reason);
    }
    setFilter(parsed);
    return true;
}

void DbfTable::setFilter(const Filter& filter)
{
    const bool wasOn = m_filter.isOn();
    m_filter.set(filter);
    if (wasOn)
        setFiltered(true);
}

bool DbfTable::setFiltered(bool on)
{
    const std::uint32_t current = m_visit.recno();
    if (!on) {
        m_filter.switchOff();
        if (isOpen())
            stayOrFirst(current);
        return true;
    }
    if (!m_file.requireOpen())
        return false;
    QString reason;
    if (!m_filter.switchOn(
            fields(), [this](const QString& name) { return fieldIndex(name); }, &reason))
        return fail(reason);
    stayOrFirst(current);
    return true;
}

void DbfTable::stayOrFirst(std::uint32_t recno)
{
    cancel();
    if (!m_visit.stayOn(recno))
        first();
}

// --- Indexes ---------------------------------------------------------------------------

bool DbfTable::createIndex(const QString& ntxPath, const QString& fieldName, bool descending)
{
    if (!readyToMove())
        return false;
    const int index = fieldIndex(fieldName);
    if (index < 0)
        return fail(QStringLiteral("нет поля %1 для индекса").arg(fieldName));
    if (IsMemoType(fields().at(index).type))
        return fail(QStringLiteral("поле примечаний %1 нельзя индексировать").arg(fieldName));
    if (!m_visit.createIndex(ntxPath, index, descending))
        return false;
    first();
    return true;
}

bool DbfTable::openIndex(const QString& ntxPath)
{
    if (!m_file.requireOpen())
        return false;
    if (!m_visit.openIndex(ntxPath))
        return false;
    first();
    return true;
}

void DbfTable::dropIndexes()
{
    m_visit.dropIndexes();
}

void DbfTable::swap(DbfTable& other) noexcept
{
    using std::swap;
    m_file.swap(other.m_file);
    m_filter.swap(other.m_filter);
    // The visiting orders keep to their own table's file and filter: only where they stand
    // is traded.
    m_visit.swapState(other.m_visit);
    swap(m_state, other.m_state);
    swap(m_recordText, other.m_recordText);
    swap(m_memoBytes, other.m_memoBytes);
    swap(m_memoTexts, other.m_memoTexts);
    swap(m_pendingMemos, other.m_pendingMemos);
    swap(m_lockedRecord, other.m_lockedRecord);
}

} // namespace dbf
