CREATE TABLE orders(OrderNo TEXT, Customer TEXT, OrderDate DATE, Qty INTEGER, Product TEXT, Amount DECIMAL(10,2));
INSERT INTO orders VALUES('SO-4001', 'Acme Tools', '2026-03-02', 3, 'Cable ties', 25.20);
INSERT INTO orders VALUES('SO-4002', 'Birch & Sons', '2026-03-05', 12, 'Bolts M8', 4.20);
INSERT INTO orders VALUES('SO-4003', 'Coral Trading', '2026-03-09', 1, 'LED panel', 42.00);
INSERT INTO orders VALUES('SO-4004', '北京星河贸易', '2026-03-11', 6, '电源适配器', 147.00);
INSERT INTO orders VALUES('SO-4005', 'Elm Works', '2026-03-17', 20, 'Cable ties', 168.00);
