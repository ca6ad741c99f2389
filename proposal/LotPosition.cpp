/*
 * Moves the current-lot position over `count` lots and keeps the bof and eof flags the lot buttons
 * read. Every move goes through place(), which reports whether the position changed, and a zero
 * count goes to clamp(), which leaves no position with both flags set.
 */
#include "proposal/LotPosition.h"

bool LotPosition::place(int position)
{
    const bool moved = position != m_position;
    m_position = position;
    return moved;
}

bool LotPosition::first(int count)
{
    if (count == 0) {
        clamp(0);
        return false;
    }
    m_bof = true;
    m_eof = false;
    return place(0);
}

bool LotPosition::last(int count)
{
    if (count == 0) {
        clamp(0);
        return false;
    }
    m_bof = false;
    m_eof = true;
    return place(count - 1);
}

bool LotPosition::next(int count)
{
    if (m_eof)
        return false;
    m_bof = m_eof = false;
    // On the last lot, position 2 of 3, next() stays at 2, sets eof and reports no move.
    if (m_position + 1 >= count) {
        m_eof = true;
        return false;
    }
    return place(m_position + 1);
}

bool LotPosition::prior(int count)
{
    if (m_bof)
        return false;
    m_bof = m_eof = false;
    if (m_position <= 0 || count == 0) {
        m_bof = true;
        return false;
    }
    return place(m_position - 1);
}

bool LotPosition::moveTo(int position, int count)
{
    if (position < 0 || position >= count)
        return false;
    m_bof = m_eof = false;
    return place(position);
}

void LotPosition::clamp(int count)
{
    if (count == 0) {
        m_position = -1;
        m_eof = m_bof = true;
        return;
    }
    // Coming from the empty state (-1), a nonzero count puts the cursor on the first lot with bof
    // set.
    if (m_position < 0) {
        m_position = 0;
        m_bof = true;
        m_eof = false;
    } else if (m_position >= count) {
        m_position = count - 1;
    }
}
