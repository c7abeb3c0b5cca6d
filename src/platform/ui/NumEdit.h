#pragma once
// A numeric edit: while focused it shows the value with its decimals and no thousands
// separator; otherwise the value aligned and grouped. Both "," and "." type the decimal
// separator, the minus key switches the sign, decimals are limited, and a value outside
// the bounds keeps the focus.

#include <QLineEdit>
#include <functional>

namespace platform {

class TNumEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    int decimals() const { return decimals_; }
    void setDecimals(int decimals);
    bool showSeparator() const { return showSeparator_; }
    void setShowSeparator(bool on);
    double value() const;
    void setValue(double value);
    void setBounds(double minimum, double maximum); // both 0: no bounds
    std::function<void(TNumEdit&)> onOutOfRange;

    // The value of a text: digits and the first decimal separator; negative when it
    // begins with "-".
    static double valueOf(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refuse();
    void showValue();
    QString editText() const;

    int decimals_ = 2;
    bool showSeparator_ = true;
    double value_ = 0;
    double minimum_ = 0, maximum_ = 0;
    bool selectOnClick_ = false;
    bool outOfRange_ = false;
};

} // namespace platform
