#pragma once
// Dialog units to pixels by the dialog font's base units: a horizontal unit is a quarter
// of the font's average character width, a vertical unit an eighth of its line height.

#include <QFont>
#include <QFontMetrics>
#include <QRect>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        constexpr int kLetters = 52;
        const int width =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        m_baseX = (width / (kLetters / 2) + 1) / 2;  // rounded like the system's average width
        m_baseY = metrics.height();
    }

    int X(int units) const { return MulDiv(units, m_baseX, 4); }
    int Y(int units) const { return MulDiv(units, m_baseY, 8); }
    QRect Rect(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

private:
    static int MulDiv(int value, int numerator, int denominator)
    {
        const long long product = static_cast<long long>(value) * numerator;
        return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
    }
    int m_baseX;
    int m_baseY;
};
